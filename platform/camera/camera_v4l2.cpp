#include "platform/camera/camera_v4l2.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/yuv420_nv12.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::camera {
namespace {

constexpr int kMaxDeviceIndex = 64;
constexpr unsigned kBufferCount = 4;
constexpr int kPoolDepth = 4;
constexpr int kPollMs = 100;

int xioctl(int fd, unsigned long request, void* arg) {
  int rc;
  do {
    rc = v4l2_ioctl(fd, request, arg);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

bool isCaptureDevice(int fd, std::string* name) {
  v4l2_capability cap{};
  if (ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  *name = reinterpret_cast<const char*>(cap.card);
  return true;
}

struct Mapping {
  void* start = MAP_FAILED;
  std::size_t length = 0;
};

class V4L2Camera final : public CameraSource {
 public:
  V4L2Camera(int fd, std::string name, FrameHandler onFrame) : fd_(fd), name_(std::move(name)), onFrame_(std::move(onFrame)) {}

  ~V4L2Camera() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const Mapping& m : mappings_) {
      if (m.start != MAP_FAILED) v4l2_munmap(m.start, m.length);
    }
    v4l2_close(fd_);
  }

  std::string name() const override { return name_; }

  bool start(const CameraRequest& request, std::string* error) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(request.width);
    format.fmt.pix.height = static_cast<std::uint32_t>(request.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd_, VIDIOC_S_FMT, &format) < 0) return fail(error, "VIDIOC_S_FMT");
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420) return fail(error, "no YUV 4:2:0 conversion", 0);
    width_ = static_cast<int>(format.fmt.pix.width) & ~1;
    height_ = static_cast<int>(format.fmt.pix.height) & ~1;
    lumaStride_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : format.fmt.pix.width;
    rawHeight_ = format.fmt.pix.height;
    if (width_ < 2 || height_ < 2) return fail(error, "the device offers no usable size", 0);

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, static_cast<std::uint32_t>(request.frameRate)};
    xioctl(fd_, VIDIOC_S_PARM, &parm);  // a device without rate control keeps its own

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return fail(error, "VIDIOC_REQBUFS");
    mappings_.resize(req.count);
    for (unsigned i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return fail(error, "VIDIOC_QUERYBUF");
      mappings_[i].length = buf.length;
      mappings_[i].start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (mappings_[i].start == MAP_FAILED) return fail(error, "mmap");
      if (xioctl(fd_, VIDIOC_QBUF, &buf) < 0) return fail(error, "VIDIOC_QBUF");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail(error, "VIDIOC_STREAMON");
    streaming_ = true;
    pool_ = qv::pixel::PixelBufferPool::create(qv::pixel::PixelFormat::NV12, width_, height_, kPoolDepth);
    thread_ = std::thread([this] { run(); });
    return true;
  }

 private:
  bool fail(std::string* error, const char* what, int err = -1) {
    if (err < 0) err = errno;
    *error = err ? std::string(what) + ": " + std::strerror(err) : std::string(what);
    return false;
  }

  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, kPollMs);
      if (ready <= 0) continue;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
        if (errno == EAGAIN) continue;
        return;  // the device went away
      }
      if (buf.index < mappings_.size() && buf.bytesused > 0) deliver(static_cast<const std::uint8_t*>(mappings_[buf.index].start), buf.bytesused);
      xioctl(fd_, VIDIOC_QBUF, &buf);
    }
  }

  void deliver(const std::uint8_t* data, std::size_t bytes) {
    qv::pixel::PixelBufferRef frame = pool_->acquire();
    if (!frame) return;  // every picture still in use downstream: skip one
    if (convertYUV420ToNV12(data, bytes, lumaStride_, rawHeight_, *frame)) onFrame_(frame);
  }

  int fd_;
  std::string name_;
  FrameHandler onFrame_;
  int width_ = 0, height_ = 0;
  std::size_t lumaStride_ = 0, rawHeight_ = 0;
  std::vector<Mapping> mappings_;
  std::shared_ptr<qv::pixel::PixelBufferPool> pool_;
  bool streaming_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

OpenResult openV4L2Camera(const CameraRequest& request, FrameHandler onFrame) {
  OpenResult result;
  result.failure = OpenFailure::noDevice;
  for (int i = 0; i < kMaxDeviceIndex; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) {
        result.failure = OpenFailure::accessDenied;
        result.error = path;
      }
      continue;
    }
    std::string name;
    if (!isCaptureDevice(fd, &name)) {
      close(fd);
      continue;
    }
    // libv4l2 takes the descriptor over, converting formats the device cannot give itself.
    if (v4l2_fd_open(fd, 0) < 0) {
      close(fd);
      result.failure = OpenFailure::failed;
      result.error = path + ": libv4l2 refused the device";
      return result;
    }
    auto camera = std::make_unique<V4L2Camera>(fd, name, std::move(onFrame));
    std::string error;
    if (!camera->start(request, &error)) {
      result.failure = OpenFailure::failed;
      result.error = path + ": " + error;
      return result;
    }
    result.failure = OpenFailure::none;
    result.error.clear();
    result.source = std::move(camera);
    return result;
  }
  return result;
}

}  // namespace qv::camera
