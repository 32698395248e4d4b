#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace nocten::test {

// Builds tar archives member by member, as a release would or as an attacker might: any type, mode,
// owner and name, with pax and GNU long-name headers; then compresses them with gzip.
class TarWriter {
 public:
  TarWriter& folder(const std::string& name, unsigned mode = 0755) { return member('5', name, {}, mode); }
  TarWriter& file(const std::string& name, const std::string& data, unsigned mode = 0644) {
    return member('0', name, data, mode);
  }
  TarWriter& symlink(const std::string& name, const std::string& target) {
    return member('2', name, {}, 0777, target);
  }
  // Any member; `name` and `link` are cut to the header's 100 bytes.
  TarWriter& member(char type, const std::string& name, const std::string& data = {}, unsigned mode = 0644,
                    const std::string& link = {}, unsigned owner = 0) {
    char header[512] = {};
    std::strncpy(header, name.c_str(), 100);
    std::snprintf(header + 100, 8, "%07o", mode);
    std::snprintf(header + 108, 8, "%07o", owner);
    std::snprintf(header + 116, 8, "%07o", owner);
    std::snprintf(header + 124, 12, "%011lo", static_cast<unsigned long>(data.size()));
    std::snprintf(header + 136, 12, "%011o", 0u);
    header[156] = type;
    std::strncpy(header + 157, link.c_str(), 100);
    std::memcpy(header + 257,
                "ustar\0"
                "00",
                8);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header + 148, 8, "%06o", sum);
    bytes_.append(header, 512);
    bytes_ += data;
    bytes_.append((512 - data.size() % 512) % 512, '\0');
    return *this;
  }
  // A pax extended header for the next member.
  TarWriter& pax(const std::map<std::string, std::string>& records) {
    std::string data;
    for (const auto& [key, value] : records) {
      const std::string body = " " + key + "=" + value + "\n";
      std::size_t length = body.size() + 1;
      while (std::to_string(length).size() + body.size() != length) ++length;
      data += std::to_string(length) + body;
    }
    return member('x', "PaxHeader", data);
  }
  // A GNU long name for the next member.
  TarWriter& longName(const std::string& name) { return member('L', "././@LongLink", name + '\0'); }
  // Raw bytes, for a damaged archive.
  TarWriter& raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }

  // The archive with its two end blocks.
  [[nodiscard]] std::string tar() const { return bytes_ + std::string(1024, '\0'); }
  [[nodiscard]] std::string gzip() const { return compress(tar()); }

  static std::string compress(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }

 private:
  std::string bytes_;
};

}  // namespace nocten::test
