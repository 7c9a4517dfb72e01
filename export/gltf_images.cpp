/*
 * Turns level textures into the pixels and PNG bytes a glTF export needs. Decoding yields a colour
 * image, with alpha only where some texel needs it, and a normal map when the loader supplies
 * normals. Encoding is a separate step that spreads a list of such images over a few threads and
 * returns the results in input order.
 */
#include "export/gltf_images.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "export/png_encode.h"
#include "levelfiles/pid_file.h"

// Drops the fourth byte and mirrors the x direction held in red, so 100 becomes 155; green and
// blue pass unchanged. An incomplete last texel is ignored.
std::vector<uint8_t> GltfNormalMapFromBumpNormals(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
        rgb[o] = static_cast<uint8_t>(255 - rgba[i]);
        rgb[o + 1] = rgba[i + 1];
        rgb[o + 2] = rgba[i + 2];
    }
    return rgb;
}

static std::vector<uint8_t> WithoutAlpha(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
        rgb[o] = rgba[i];
        rgb[o + 1] = rgba[i + 1];
        rgb[o + 2] = rgba[i + 2];
    }
    return rgb;
}

std::optional<GltfTextureImages> DecodeGltfTextureImages(const PidFile& pid, int32_t k,
                                                         bool withNormalMap, std::string* problem) {
    auto fail = [&](const std::string& why) -> std::optional<GltfTextureImages> {
        if (problem)
            *problem = "texture " + std::to_string(k) + " " + why;
        return std::nullopt;
    };
    if (k < 0 || static_cast<size_t>(k) >= pid.entries.size())
        return fail("not found");
    std::optional<TexturePixels> pixels = pid.LoadTexturePixels(k, withNormalMap);
    if (!pixels)
        return fail("could not be read from the .swp file");

    GltfTextureImages out;
    // Stops at the first texel that is not fully opaque; one is enough to keep the alpha channel.
    for (size_t i = 3; i < pixels->rgba.size() && !out.hasAlpha; i += 4)
        out.hasAlpha = pixels->rgba[i] != 255;
    out.colour.width = pixels->width;
    out.colour.height = pixels->height;
    out.colour.channels = out.hasAlpha ? 4 : 3;
    // The move empties the loaded pixels, so the alpha scan has to come before it.
    out.colour.bytes = out.hasAlpha ? std::move(pixels->rgba) : WithoutAlpha(pixels->rgba);
    if (!pixels->normals.empty()) {
        out.normal = GltfImagePixels{pixels->width, pixels->height, 3,
                                     GltfNormalMapFromBumpNormals(pixels->normals)};
    }
    return out;
}

// The pointers must be non-null, and their images must stay unchanged until this returns.
std::vector<std::optional<std::vector<uint8_t>>> EncodeGltfImages(
    const std::vector<const GltfImagePixels*>& images) {
    std::vector<std::optional<std::vector<uint8_t>>> out(images.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one thread, and the result slots exist
        // beforehand, so threads write to different elements without a lock.
        for (size_t i = next++; i < images.size(); i = next++) {
            const GltfImagePixels& p = *images[i];
            out[i] = EncodePng(p.width, p.height, p.channels, p.bytes);
        }
    };
    // The core count may be reported as 0, hence the lower bound of 1. The calling thread works
    // too, so at most 3 helpers join it.
    const unsigned helpers =
        std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 4) - 1;
    std::vector<std::thread> threads;
    // Starts fewer helpers than there are images: two images get at most one, and a single image
    // or an empty list gets none.
    for (unsigned t = 0; t < helpers && t + 1 < images.size(); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    return out;
}
