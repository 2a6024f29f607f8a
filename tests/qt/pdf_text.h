// The text of a PDF file through pdftotext (poppler-utils), when it is installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace qttest {

inline bool have_pdftotext() {
  return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

inline std::optional<std::string> pdf_text(const std::string& path) {
  const std::string command = "pdftotext -layout '" + path + "' -";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

}  // namespace qttest
