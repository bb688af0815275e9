// Decoding the pieces of pictures with the Windows Imaging Component, and the window
// icon from its ICO file.
#include "pictures.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <initguid.h>
#include <wincodec.h>

#include "velmora/core/jpeg_band.hpp"
#include "velmora/description/model.hpp"

namespace velmora::win32 {
namespace {

// Releases a COM interface at scope end.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

void check(HRESULT hr, const char* step) {
    if (FAILED(hr))
        throw std::runtime_error(std::string("Windows could not decode the picture (") + step +
                                 ": HRESULT " + hex(hr) + ")");
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::uint32_t le(std::span<const std::uint8_t> d, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | d[at + i];
    return v;
}

// The formats a picture of the window may have, by their signatures.
const GUID* container_format(std::span<const std::uint8_t> d) {
    switch (desc::picture_format(d)) {
        case desc::PictureFormat::Gif: return &GUID_ContainerFormatGif;
        case desc::PictureFormat::Jpeg: return &GUID_ContainerFormatJpeg;
        case desc::PictureFormat::Ico: return &GUID_ContainerFormatIco;
        case desc::PictureFormat::Unknown: break;
    }
    return nullptr;
}

}  // namespace

PictureCache::PictureCache() {
    const HRESULT hr =
        CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory_));
    if (FAILED(hr))
        throw std::runtime_error("the Windows Imaging Component is not available (HRESULT " +
                                 hex(hr) + ")");
}

PictureCache::~PictureCache() {
    for (auto& e : entries_)
        if (e->piece.bitmap) DeleteObject(e->piece.bitmap);
    if (factory_) factory_->Release();
}

const Piece& PictureCache::get(std::span<const std::uint8_t> data, RECT view, COLORREF background) {
    for (const auto& e : entries_) {
        if (e->data.size() == data.size() && e->background == background && same(e->view, view) &&
            (e->data.data() == data.data() ||
             std::memcmp(e->data.data(), data.data(), data.size()) == 0))
            return e->piece;
    }
    auto entry = std::make_unique<Entry>(Entry{data, view, background, {}});
    entry->piece = decode(data, view, background);
    entries_.push_back(std::move(entry));
    return entries_.back()->piece;
}

Piece PictureCache::decode(std::span<const std::uint8_t> data, RECT view, COLORREF background) {
    // A baseline JPEG seen from its top row is decoded from a copy that ends below the
    // rows seen, so the decoder stops there. That copy is not cut again (it already ends
    // there); should Windows refuse it, the whole picture is decoded as before.
    if (view.top <= 0 && view.bottom > 0 &&
        desc::picture_format(data) == desc::PictureFormat::Jpeg) {
        if (const auto band = core::JpegTopBand(data, static_cast<std::uint32_t>(view.bottom))) {
            try {
                return decode(*band, view, background);
            } catch (const std::runtime_error&) {}
        }
    }
    if (data.size() > 0xffffffffu) throw std::runtime_error("picture too large");
    Com<IWICStream> stream;
    check(factory_->CreateStream(stream.out()), "stream");
    // The stream reads the embedded bytes in place; nothing writes through it.
    check(stream->InitializeFromMemory(const_cast<BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size())),
          "stream");
    // Naming the format spares Windows from trying every decoder it has on the data.
    Com<IWICBitmapDecoder> decoder;
    if (const GUID* format = container_format(data)) {
        check(factory_->CreateDecoder(*format, nullptr, decoder.out()), "decoder");
        check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand), "format");
    } else {
        check(factory_->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.out()),
              "format");
    }
    // A picture with several frames shows its first.
    Com<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.out()), "first frame");
    UINT width = 0, height = 0;
    check(frame->GetSize(&width, &height), "size");

    Piece piece;
    RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (!IntersectRect(&piece.part, &view, &whole)) {
        piece.part = {};
        return piece;
    }
    const LONG w = piece.part.right - piece.part.left;
    const LONG h = piece.part.bottom - piece.part.top;

    Com<IWICFormatConverter> converter;
    check(factory_->CreateFormatConverter(converter.out()), "converter");
    check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                nullptr, 0.0, WICBitmapPaletteTypeCustom),
          "pixel format");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) throw std::runtime_error("no memory for a picture");

    const UINT stride = static_cast<UINT>(w) * 4;
    const UINT size = stride * static_cast<UINT>(h);
    // Asking for the visible rows only lets the decoder stop there.
    const WICRect rect{piece.part.left, piece.part.top, w, h};
    const HRESULT hr = converter->CopyPixels(&rect, stride, size, static_cast<BYTE*>(bits));
    if (FAILED(hr)) {
        DeleteObject(bitmap);
        check(hr, "pixels");
    }

    // Compose over the background once, so drawing is a plain copy.
    auto* px = static_cast<BYTE*>(bits);
    const unsigned bg[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (UINT i = 0; i < size; i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        for (unsigned c = 0; c < 3; ++c)
            px[i + c] = static_cast<BYTE>(px[i + c] + (bg[c] * (255 - a) + 127) / 255);
        px[i + 3] = 255;
    }
    GdiFlush();
    piece.bitmap = bitmap;
    return piece;
}

Icons icons_from_ico(std::span<const std::uint8_t> ico) {
    if (ico.size() < 22 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1 || le(ico, 4, 2) == 0)
        throw std::runtime_error("the icon is not an ICO file with an image");
    const std::uint32_t size = le(ico, 14, 4);
    const std::uint32_t offset = le(ico, 18, 4);
    if (offset > ico.size() || size > ico.size() - offset || size == 0)
        throw std::runtime_error("the icon's image (" + std::to_string(size) + " bytes at byte " +
                                 std::to_string(offset) + ") lies outside its " +
                                 std::to_string(ico.size()) + " bytes");
    // Windows reads the image's own bitmap header for its depth, so an entry that stores
    // 0 planes and 0 bits still loads.
    auto* image = const_cast<BYTE*>(ico.data() + offset);
    Icons icons;
    icons.small =
        CreateIconFromResourceEx(image, size, TRUE, 0x00030000, GetSystemMetrics(SM_CXSMICON),
                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    icons.large =
        CreateIconFromResourceEx(image, size, TRUE, 0x00030000, GetSystemMetrics(SM_CXICON),
                                 GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    if (!icons.small || !icons.large) {
        destroy(icons);
        throw std::runtime_error("Windows could not load the icon (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    return icons;
}

void destroy(Icons& icons) {
    if (icons.small) DestroyIcon(icons.small);
    if (icons.large) DestroyIcon(icons.large);
    icons = {};
}

}  // namespace velmora::win32
