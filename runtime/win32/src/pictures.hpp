// Pictures of the window, decoded by Windows' own imaging component. Only the piece of a
// picture that can ever be seen is decoded, and a picture that recurs (same bytes, same
// piece, same background) is decoded once and shared.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>
#include <windows.h>

struct IWICImagingFactory;

namespace velmora::win32 {

// The piece of one picture that can be seen, ready to draw.
struct Piece {
    HBITMAP bitmap = nullptr;  // null when nothing of the picture can be seen
    // Where the piece lies, in picture pixels (the picture starts at the control's corner).
    RECT part{};
};

class PictureCache {
public:
    PictureCache();  // throws std::runtime_error when the imaging component is missing
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // `view` is the piece of the picture that can be seen, in picture pixels (the
    // picture's origin is the control's).
    // Transparent pixels show `background`. Throws std::runtime_error on a picture that
    // Windows cannot decode. The data must outlive the cache.
    const Piece& get(std::span<const std::uint8_t> data, RECT view, COLORREF background);

private:
    struct Entry {
        std::span<const std::uint8_t> data;
        RECT view;
        COLORREF background;
        Piece piece;
    };
    Piece decode(std::span<const std::uint8_t> data, RECT view, COLORREF background);

    IWICImagingFactory* factory_ = nullptr;
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Small and large icons from an ICO file's first image.
struct Icons {
    HICON small = nullptr;
    HICON large = nullptr;
};
Icons icons_from_ico(std::span<const std::uint8_t> ico);  // throws std::runtime_error

void destroy(Icons& icons);

}  // namespace velmora::win32
