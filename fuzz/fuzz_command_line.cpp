// The command line: any raw text split into arguments, and the help text
// for any program name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (int max : {0, 1, mg::kMaxCommandLineArgs}) {
    const auto args = mg::GetCommandLineArgs(raw, max);
    if (args.empty() || !args[0].empty()) std::abort();
    if (static_cast<int>(args.size()) - 1 > max) std::abort();
    std::size_t total = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a.empty() || a.find_first_of(" \t") != std::string::npos) std::abort();
      total += a.size();
    }
    if (total > raw.size()) std::abort();
  }
  (void)mg::CommandLineHelpText(raw.substr(0, 256));
  return 0;
}
