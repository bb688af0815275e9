// The picture box and the image: two small window classes of our own that paint the
// piece of their picture that can be seen.
#pragma once

#include <windows.h>

namespace velmora::win32 {

inline constexpr wchar_t kPictureBoxClass[] = L"VelmoraPictureBox";
inline constexpr wchar_t kImageClass[] = L"VelmoraImage";

// Both keep the Piece they were created with (the creation parameter, or null) in
// window slot 0; a picture box keeps its font in slot 1 and the brush it fills the rest
// of itself with in slot 2.
inline constexpr int kPictureBoxBrushSlot = static_cast<int>(2 * sizeof(LONG_PTR));

// Registers both classes once. Throws std::runtime_error when Windows refuses.
void register_picture_controls();

}  // namespace velmora::win32
