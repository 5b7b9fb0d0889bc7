#include "cmd/job/table.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace vokt::cmd::job {

void printAlignedTable(std::ostream& out, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  widths.reserve(header.size());
  for (const auto& h : header) widths.push_back(h.size());
  for (const auto& row : rows) {
    for (size_t j = 0; j < widths.size() && j < row.size(); ++j) {
      widths[j] = std::max(widths[j], row[j].size());
    }
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t j = 0; j < cells.size(); ++j) {
      if (j > 0) text += "  ";
      const bool last = j + 1 == cells.size();
      text += last || j >= widths.size() ? cells[j] : util::PadRight(cells[j], widths[j]);
    }
    out << text << '\n';
  };
  line(header);
  for (const auto& row : rows) line(row);
}

}  // namespace vokt::cmd::job
