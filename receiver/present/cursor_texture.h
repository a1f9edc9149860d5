#pragma once
// The sender's cursor image as a blended texture on a renderer, for either presenter.

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// 0 with the new texture in *out; a negative reason of kx_cursor_png_decode, or -1 when SDL refused the
// texture (logged). *out is untouched on failure.
int kx_cursor_texture_create(SDL_Renderer* renderer, const std::uint8_t* png, std::size_t length, SDL_Texture** out);
