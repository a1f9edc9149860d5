#include <gio/gio.h>

#include "platform/wallpaper/wallpaper.h"

namespace qv::wallpaper {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.background";

class GnomeBackgroundSource final : public Source {
 public:
  // GSettings objects are not to be shared across threads; each read makes its own.
  std::optional<Picture> picture(std::uint32_t, const Area&) override {
    GSettings* settings = g_settings_new(kSchema);
    gchar* uri = g_settings_get_string(settings, "picture-uri");
    g_object_unref(settings);
    gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
    if (!path) return std::nullopt;
    Picture found{std::filesystem::path(path), std::nullopt};
    g_free(path);
    return found;
  }
};

}  // namespace

std::unique_ptr<Source> gnomeBackgroundSource() {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, kSchema, TRUE) : nullptr;
  if (!schema) return nullptr;
  const bool hasKey = g_settings_schema_has_key(schema, "picture-uri");
  g_settings_schema_unref(schema);
  if (!hasKey) return nullptr;
  return std::make_unique<GnomeBackgroundSource>();
}

std::unique_ptr<Source> systemSource() {
  if (auto gnome = gnomeBackgroundSource()) return gnome;
  return x11RootPixmapSource("");
}

}  // namespace qv::wallpaper
