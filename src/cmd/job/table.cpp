#include "cmd/job/table.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace vokt::cmd::job {

namespace {

// Characters in a cell; most cells are ASCII, whose count is their length.
size_t charCount(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return util::RuneCount(s);
  }
  return s.size();
}

}  // namespace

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

void printAlignedCells(std::ostream& out, const std::vector<std::string_view>& header,
                       const std::vector<std::string_view>& cells) {
  const size_t columns = header.size();
  if (columns == 0) return;
  std::vector<size_t> widths;
  widths.reserve(columns);
  for (const auto& h : header) widths.push_back(h.size());
  size_t bytes = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    widths[i % columns] = std::max(widths[i % columns], cells[i].size());
  }
  for (size_t w : widths) bytes += w + 2;
  std::string text;
  text.reserve((cells.size() / columns + 1) * bytes);
  auto line = [&](const std::string_view* row) {
    for (size_t j = 0; j < columns; ++j) {
      if (j > 0) text += "  ";
      text += row[j];
      if (j + 1 == columns) continue;
      const size_t have = charCount(row[j]);
      if (have < widths[j]) text.append(widths[j] - have, ' ');
    }
    text += '\n';
  };
  line(header.data());
  for (size_t i = 0; i + columns <= cells.size(); i += columns) line(cells.data() + i);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vokt::cmd::job
