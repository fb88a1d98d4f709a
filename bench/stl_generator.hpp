// Deterministic STL text for the benchmark: the same arguments give the same bytes on every
// machine.
#pragma once

#include <cstdio>

// The encodings the generator writes.
enum class stl_encoding { ascii_lf, ascii_crlf, binary };

// Writes `facets` facets in `solids` solids (at least 1) to `out`. The ASCII layout is the one
// CAD exporters write: two-space indentation, "%e" numbers, one "solid"/"endsolid" pair per
// part. The binary form holds the same facets after a header that starts with "solid", as
// several exporters write it.
void write_stl(std::FILE* out, stl_encoding encoding, long facets, int solids);

// Writes a closed torus of about `facets` facets (a whole number of quads, two facets each),
// every vertex shared by six facets and wound outward, in one solid named "torus".
void write_torus(std::FILE* out, stl_encoding encoding, long facets);

// Writes a cone of `facets` facets around one apex, closed around it (the apex is shared by
// every facet), in one solid named "fan".
void write_fan(std::FILE* out, stl_encoding encoding, long facets);

// Writes `facets` ASCII facets of three vertices each, none shared, every vertex text of the
// form "d.ddddd d.ddddd d.ddddd": random ones, or, when `crafted`, ones whose hash under the
// part builder's text hash with a fixed seed puts them all in a few slots of its table.
void write_vertex_texts(std::FILE* out, long facets, bool crafted);
