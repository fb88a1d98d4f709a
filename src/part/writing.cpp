// Writing the part: the header, the triangles and quads kept with their solid headers in the
// input's order, then the edge and conditional lines.
#include <charconv>
#include <cstring>
#include <string>

#include "core/ldraw_writer.hpp"
#include "part/mesh.hpp"

namespace facetor {

namespace {

// Keeps control characters out of the header: each becomes a blank.
std::string one_line(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return line;
}

// The title a part gets from its name: the name without its suffix, cut to the library's
// limit at a character's start.
std::string title_of_name(std::string_view name) {
  std::string_view title = name.substr(0, name.rfind('.'));
  std::size_t characters = 0;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(title[i]) & 0xC0) != 0x80;
    if (starts_character && ++characters > title_limit) return std::string(title.substr(0, i));
  }
  return std::string(title);
}

}  // namespace

bool write_lines(const part_mesh& mesh, std::span<const std::uint32_t> fourth_vertices,
                 const part_options& options, const part_stats& stats, byte_sink& out) {
  const block_vector<triangle>& triangles = mesh.triangles;
  ldraw_writer writer(out);
  // The header in the parts library's order; the Author line stays when empty, where the
  // library wants it, for the author to fill in.
  std::string title = options.title;
  if (title.empty()) title = title_of_name(options.name);
  std::string header = "0 " + one_line(title) + "\n0 Name: " + one_line(options.name) +
                       "\n0 Author:" + (options.author.empty() ? "" : " ") +
                       one_line(options.author) + "\n0 !LDRAW_ORG Unofficial_Part\n";
  if (!options.license.empty()) header += "0 !LICENSE " + one_line(options.license) + "\n";
  header += stats.certified ? "0 BFC CERTIFY CCW\n" : "0 BFC NOCERTIFY\n";
  if (!options.category.empty()) header += "0 !CATEGORY " + one_line(options.category) + "\n";
  writer.append(header + "\n");

  // Each line is put together in the writer's buffer: "3 C", "4 C", "2 24" or "5 24", then up
  // to four vertex texts, and room for the copy of a whole piece past a text's end. Lines of a
  // real part take some 100 bytes, the longest any double could make some 4 KiB.
  constexpr std::size_t longest_line = 8 + 4 * max_vertex_text + 1 + copy_piece;
  static_assert(longest_line <= ldraw_writer::max_room);
  auto line_start = [&writer] { return writer.room(longest_line); };
  auto line_end = [&writer](char* end) {
    *end++ = '\n';
    writer.wrote(end);
  };
  auto put_vertex = [&mesh](char* out, std::uint32_t v) { return mesh.put_text(v, out); };
  std::size_t next_solid = 0;
  auto solid_headers_before = [&](std::uint32_t t) {
    for (; next_solid < mesh.solids.size() && mesh.solids[next_solid].before <= t; ++next_solid) {
      // The body takes only comments among its type 0 lines: a bare "0 solid" line is an
      // invalid meta-command to the parts library.
      writer.append("\n0 // ");
      writer.append(mesh.solids[next_solid].name);
      writer.append("\n\n");
    }
  };
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    solid_headers_before(t);
    const triangle& tri = triangles[t];
    if (tri.colour == dropped) continue;
    if (tri.quad == quad_second) continue;
    // A quad in place of its first triangle: the other's far vertex put in after the start
    // of their shared edge, which keeps the winding.
    char* out = line_start();
    *out++ = tri.quad != 0 ? '4' : '3';
    *out++ = ' ';
    out = std::to_chars(out, out + 5, tri.colour).ptr;
    for (std::uint32_t k = 0; k < 3; ++k) {
      out = put_vertex(out, tri.v[k]);
      if (tri.quad == k + 1) out = put_vertex(out, fourth_vertices[std::size_t{t} * 3 + k]);
    }
    line_end(out);
  }
  solid_headers_before(no_index);

  if (stats.edge_lines + stats.conditional_lines > 0) {
    char* out = line_start();
    line_end(out);
  }
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const triangle& tri = triangles[t];
    if (tri.lines == 0) continue;
    for (int k = 0; k < 3; ++k) {
      auto kind = static_cast<edge_line>((tri.lines >> (2 * k)) & 3);
      if (kind == no_line) continue;
      char* out = line_start();
      std::memcpy(out, kind == edge_line_2 ? "2 24" : "5 24", 4);
      out = put_vertex(put_vertex(out + 4, tri.v[k]), tri.v[(k + 1) % 3]);
      if (kind == conditional_line_5)
        out = put_vertex(put_vertex(out, tri.v[(k + 2) % 3]),
                         fourth_vertices[std::size_t{t} * 3 + k]);
      line_end(out);
    }
  }
  return writer.finish();
}

std::string part_file_name(std::string_view stl_name, std::string_view dat_name) {
  auto without_folder = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
  if (dat_name != "-") return std::string(without_folder(dat_name));
  if (stl_name == "-") return "out.dat";
  std::string_view base = without_folder(stl_name);
  return std::string(base.substr(0, base.rfind('.'))) + ".dat";
}

}  // namespace facetor
