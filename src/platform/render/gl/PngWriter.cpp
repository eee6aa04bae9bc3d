/*
 * Writes 8-bit RGBA pictures as a still PNG or as an animated one. The still path leaves the
 * encoding and the file to stb_image_write. The animated path has stb encode each picture in
 * memory, takes the header and compressed data out of that result and wraps them in chunks built
 * here. Failures return false with a one-line reason that starts with the path.
 */
#include "platform/render/gl/PngWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

bool PngWriter::Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                      std::string& error) {
  // Widening to size_t before multiplying keeps a large picture from overflowing int. A longer
  // buffer passes and its extra bytes are ignored.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = path + ": no picture to write";
    return false;
  }
  // Opening first gives the system's reason when the folder is missing or not writable.
  std::FILE* probe = std::fopen(path.c_str(), "wb");
  if (!probe) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    error = path + ": cannot write the PNG";
    // The probe has already created or emptied the file, so a failed write must not leave it
    // behind.
    std::remove(path.c_str());
    return false;
  }
  return true;
}

namespace {

// Returns the running CRC-32 without its final inversion; Chunk applies that.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Each entry is eight single-bit steps done ahead: 128 shifts down to 1 in seven, and the
      // eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// PNG numbers are big-endian: 540 goes out as 00 00 02 1C.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Put32(out, uint32_t(body.size()));
  // The CRC covers type and body but not the length, so it starts after the length.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// The compressed image data of one picture, as the plain PNG encoder makes it.
bool ImageData(int width, int height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& header,
               std::vector<uint8_t>& data) {
  int length = 0;
  unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &length);
  if (!png) return false;
  data.clear();
  // Starts past the 8-byte signature. Length, type and CRC add 12 bytes to each body, so a 13-byte
  // IHDR at 8 puts the next chunk at 33.
  for (int at = 8; at + 12 <= length;) {
    uint32_t size = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    std::string type(reinterpret_cast<const char*>(png) + at + 4, 4);
    const uint8_t* body = png + at + 8;
    if (type == "IHDR") header.assign(body, body + size);
    // Image data may be split over several IDAT chunks, which join into one stream.
    if (type == "IDAT") data.insert(data.end(), body, body + size);
    at += int(size) + 12;
  }
  STBIW_FREE(png);
  return true;
}

}  // namespace

bool PngWriter::WriteAnimated(const std::string& path, int width, int height,
                              const std::vector<std::vector<uint8_t>>& pictures, int delayNumerator,
                              int delayDenominator, std::string& error) {
  if (width <= 0 || height <= 0 || pictures.empty()) {
    error = path + ": no picture to write";
    return false;
  }
  for (const auto& p : pictures)
    if (p.size() < size_t(width) * size_t(height) * 4) {
      error = path + ": no picture to write";
      return false;
    }
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header, data, body;
  // fcTL and fdAT share one count: three pictures give fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
  uint32_t sequence = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (!ImageData(width, height, pictures[i], header, data)) {
      error = path + ": cannot encode the PNG";
      return false;
    }
    if (i == 0) {
      Chunk(file, "IHDR", header);
      body.clear();
      Put32(body, uint32_t(pictures.size()));
      Put32(body, 0);  // loops for ever
      Chunk(file, "acTL", body);
    }
    // Every frame covers the whole picture and replaces the one before.
    body.clear();
    Put32(body, sequence++);
    Put32(body, uint32_t(width));
    Put32(body, uint32_t(height));
    Put32(body, 0);
    Put32(body, 0);
    // The delay is a fraction of a second in two 16-bit halves; higher bits are dropped.
    body.push_back(uint8_t(delayNumerator >> 8));
    body.push_back(uint8_t(delayNumerator));
    body.push_back(uint8_t(delayDenominator >> 8));
    body.push_back(uint8_t(delayDenominator));
    body.push_back(0);  // dispose: none
    body.push_back(0);  // blend: source
    Chunk(file, "fcTL", body);
    if (i == 0) {
      // The first picture stays an ordinary IDAT, so viewers that know no animation still show it.
      Chunk(file, "IDAT", data);
    } else {
      body.clear();
      Put32(body, sequence++);
      body.insert(body.end(), data.begin(), data.end());
      Chunk(file, "fdAT", body);
    }
  }
  Chunk(file, "IEND", {});
  // The file is opened only once every picture is encoded, so an encoding failure leaves an
  // existing one untouched.
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    error = path + ": cannot write the PNG";
    return false;
  }
  return true;
}
