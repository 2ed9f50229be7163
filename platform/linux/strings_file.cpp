/*
 * Reads a language table whole and builds a fingerprint of its file from one stat call.
 */
#include "platform/linux/strings_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace mg {

std::optional<std::string> FileLanguageStrings::ReadTableFile(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return std::nullopt;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream-buffer iterators copy the bytes unchanged, line ends included; an empty file gives an
  // empty string, not nullopt.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

std::optional<std::string> FileLanguageStrings::TableVersion(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Inode 12, 340 bytes, 1700000000 s and 5 ns give "12:340:1700000000.5".
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace mg
