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
  // One line's text, its room kept from line to line; a cell is padded in place.
  std::string text;
  auto line = [&](const std::vector<std::string>& cells) {
    text.clear();
    for (size_t j = 0; j < cells.size(); ++j) {
      if (j > 0) text += "  ";
      text += cells[j];
      const bool last = j + 1 == cells.size();
      if (last || j >= widths.size()) continue;
      const size_t have = util::RuneCount(cells[j]);
      if (have < widths[j]) text.append(widths[j] - have, ' ');
    }
    text += '\n';
    out << text;
  };
  line(header);
  for (const auto& row : rows) line(row);
}

}  // namespace vokt::cmd::job
