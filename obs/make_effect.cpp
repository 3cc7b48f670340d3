// Makes the filter's effect file from the GPU painter's painting functions
// (webgl/painter.js), so that OBS paints each pixel by the very text
// the WebGL painter runs. OBS's effect language takes the same functions in
// the types they are written in; what differs is how a shader reads its
// inputs, defined here before them: the picture, the plan's words and the
// speck sheet as 8-bit textures read with Load (exact, never filtered), and
// the specks and scratches as one uniform each, since OBS has no uniform
// arrays.
//   nitrate_obs_effect PAINTER.js OUT.effect
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "effect/scratches.h"
#include "effect/specks.h"
#include "obs/gpu_layout.h"

namespace {

// The text between the marker lines "// NAME: begin" and "// NAME: end".
std::string Between(const std::string& text, const std::string& name) {
    const std::string begin = "// " + name + ": begin\n", end = "// " + name + ": end";
    const size_t from = text.find(begin);
    const size_t to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) return {};
    return text.substr(from, to + end.size() - from) + "\n";
}

// A chain of choices among uniforms NAME0 to NAME<count - 1> by index.
std::string Choice(const char* name, int count) {
    std::string chain;
    for (int i = 0; i < count - 1; ++i) chain += "i == " + std::to_string(i) + " ? " + name + std::to_string(i) + " : ";
    return chain + name + std::to_string(count - 1);
}

std::string Uniforms(const char* name, int count, const char* what) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "uniform int4 " + std::string(name) + std::to_string(i) + ";\n";
    return text.substr(0, text.size() - 1) + "  // " + what + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nitrate;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAINTER.js OUT.effect\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream painter;
    painter << in.rdbuf();
    const std::string uniforms = Between(painter.str(), "painting uniforms");
    const std::string painting = Between(painter.str(), "painting");
    if (uniforms.empty() || painting.empty()) {
        std::fprintf(stderr, "%s: no painting functions between their markers\n", argv[1]);
        return 1;
    }
    const std::string side = std::to_string(obs_film::kTableSide), bits = std::to_string(obs_film::kTableSideBits);
    std::ostringstream effect;
    effect << "// The Old Film filter's effect, made from the GPU painter's painting\n"
              "// functions (webgl/painter.js) when the filter is built.\n\n"
              "uniform float4x4 ViewProj;\n"
              "uniform texture2d image;  // the picture\n"
              "uniform texture2d words;  // the plan's words, a byte a channel, "
           << side << " a row\n"
              "uniform texture2d sheet;  // the speck sheet's pixels, flat, "
           << side << " a row\n"
           << uniforms << Uniforms("uSpeck", kMostSpecks, "cell, x, y")
           << Uniforms("uScratch", kScratchSlots, "column, wrap excess, drift, kind")
           << "\nsampler_state pointSampler {\n"
              "\tFilter = Point;\n"
              "\tAddressU = Clamp;\n"
              "\tAddressV = Clamp;\n"
              "};\n\n"
              "struct VertData {\n"
              "\tfloat4 pos : POSITION;\n"
              "\tfloat2 uv : TEXCOORD0;\n"
              "};\n\n"
              "VertData VSDefault(VertData v)\n{\n"
              "\tVertData vert_out;\n"
              "\tvert_out.pos = mul(float4(v.pos.xyz, 1.0), ViewProj);\n"
              "\tvert_out.uv = v.uv;\n"
              "\treturn vert_out;\n}\n\n"
              "// An 8-bit texel is k / 255 exactly enough that rounding gives k back.\n"
              "int4 sourceAt(int2 p) { return int4(round(image.Load(int3(p.x, p.y, 0)) * 255.0)); }\n"
              "int word(int i)\n{\n"
              "\tint4 b = int4(round(words.Load(int3(i & "
           << obs_film::kTableSide - 1 << ", i >> " << bits
           << ", 0)) * 255.0));\n"
              "\treturn b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);\n}\n"
              "int4 sheetAt(int i) { return int4(round(sheet.Load(int3(i & "
           << obs_film::kTableSide - 1 << ", i >> " << bits
           << ", 0)) * 255.0)); }\n"
              "int3 speckAt(int i)\n{\n\tint4 s = "
           << Choice("uSpeck", kMostSpecks)
           << ";\n\treturn s.xyz;\n}\n"
              "int4 scratchAt(int i) { return "
           << Choice("uScratch", kScratchSlots) << "; }\n\n"
           << painting
           << "\nfloat4 PSFilm(VertData v) : TARGET\n{\n"
              "\tint2 p = int2(floor(v.uv * float2(uSize)));\n"
              "\t// A quarter step up: the byte comes back whether the target rounds or truncates.\n"
              "\treturn (float4(filmPixel(p)) + 0.25) / 255.0;\n}\n\n"
              "technique Draw\n{\n"
              "\tpass\n\t{\n"
              "\t\tvertex_shader = VSDefault(v);\n"
              "\t\tpixel_shader = PSFilm(v);\n"
              "\t}\n}\n";
    std::ofstream out(argv[2], std::ios::binary);
    out << effect.str();
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
