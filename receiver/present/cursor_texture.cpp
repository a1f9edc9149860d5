#include "receiver/present/cursor_texture.h"

#include "receiver/log/log.h"
#include "receiver/present/cursor_png.h"

int kx_cursor_texture_create(SDL_Renderer* renderer, const std::uint8_t* png, std::size_t length, SDL_Texture** out) {
  kx_cursor_png_image image;
  const int decoded = kx_cursor_png_decode(png, length, &image);
  if (decoded != 0) return decoded;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
  if (texture == nullptr || SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4) != 0) {
    kx_log_error(KX_LOG_DISP, "cursor texture: %s", SDL_GetError());
    if (texture != nullptr) SDL_DestroyTexture(texture);
    return -1;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  *out = texture;
  return 0;
}
