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

// A row's cells in their visible form: each cell that is not its own visible form is kept in
// `shown` (one slot per column, reused from row to row) and its view pointed there. Whether the
// row was shown as it is.
bool makeVisible(std::string_view* cells, size_t columns, std::vector<std::string>& shown) {
  bool asIs = true;
  for (size_t j = 0; j < columns; ++j) {
    if (util::IsVisible(cells[j])) continue;
    shown[j] = util::Visible(cells[j]);
    cells[j] = shown[j];
    asIs = false;
  }
  return asIs;
}

}  // namespace

void printAlignedTable(std::ostream& out, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& given) {
  // Widths are measured on what is shown.
  std::vector<std::vector<std::string>> rows;
  rows.reserve(given.size());
  for (const auto& cells : given) {
    auto& row = rows.emplace_back();
    row.reserve(cells.size());
    for (const auto& cell : cells) row.push_back(util::Visible(cell));
  }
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

void printAlignedRows(std::ostream& out, const std::vector<std::string_view>& header, size_t rows,
                      const std::function<void(size_t, std::string_view*)>& cells) {
  const size_t columns = header.size();
  if (columns == 0) return;
  std::vector<size_t> widths;
  widths.reserve(columns);
  for (const auto& h : header) widths.push_back(h.size());
  // Cells are measured and written in their visible form.
  std::vector<std::string_view> row(columns);
  std::vector<std::string> shown(columns);
  // Rows shown as they are need no second look when they are written.
  std::vector<bool> asIs(rows);
  for (size_t i = 0; i < rows; ++i) {
    cells(i, row.data());
    asIs[i] = makeVisible(row.data(), columns, shown);
    for (size_t j = 0; j < columns; ++j) widths[j] = std::max(widths[j], row[j].size());
  }
  constexpr size_t kPiece = 64 * 1024;
  std::string text;
  text.reserve(kPiece + 1024);
  auto line = [&](const std::string_view* cell) {
    for (size_t j = 0; j < columns; ++j) {
      if (j > 0) text += "  ";
      text += cell[j];
      if (j + 1 == columns) continue;
      const size_t have = charCount(cell[j]);
      if (have < widths[j]) text.append(widths[j] - have, ' ');
    }
    text += '\n';
    if (text.size() >= kPiece) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  };
  line(header.data());
  for (size_t i = 0; i < rows; ++i) {
    cells(i, row.data());
    if (!asIs[i]) makeVisible(row.data(), columns, shown);
    line(row.data());
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace vokt::cmd::job
