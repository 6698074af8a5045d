// The MSH reader on a file at the format's limit: 65535 vertices, triangles,
// texture vertices and texture triangles (about 6.2 MB of text), parsed from
// memory, beside a plain tokenizer that fills the same tables with
// std::from_chars and checks nothing, measured in the same run. Before timing,
// both must give the same tables, or the comparison means nothing.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/Mesh.h"
#include "files/MshFile.h"

namespace {

constexpr int kCount = TMesh::kMaxMeshCount;

struct TLcg {
  uint32_t State = 4711;
  uint32_t Next() { return State = State * 1664525u + 1013904223u; }
  int Below(int n) { return int((uint64_t(Next()) * uint64_t(n)) >> 32); }
};

void AppendReal(std::string& out, double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6).ptr;
  out.append(buf, end);
}

void AppendInt(std::string& out, int value) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// Coordinates like an exporter writes them: six decimals, signs, values up to
// a few hundred; 1-based indices spread over the whole table.
std::vector<uint8_t> MakeFile() {
  TLcg rng;
  std::string text;
  text.reserve(7 << 20);
  AppendInt(text, kCount);
  text += ' ';
  AppendInt(text, kCount);
  text += ' ';
  AppendInt(text, kCount);
  text += "\r\n";
  auto points = [&](double range) {
    for (int i = 0; i < kCount; ++i) {
      for (int k = 0; k < 3; ++k) {
        if (k) text += ' ';
        AppendReal(text, (rng.Below(2000001) - 1000000) * range / 1000000);
      }
      text += "\r\n";
    }
  };
  auto faces = [&] {
    for (int i = 0; i < kCount; ++i) {
      for (int k = 0; k < 3; ++k) {
        if (k) text += ' ';
        AppendInt(text, 1 + rng.Below(kCount));
      }
      text += "\r\n";
    }
  };
  points(250);
  faces();
  points(1);
  faces();
  return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> bytes = MakeFile();
  return bytes;
}

// The baseline: tokens split at bytes of code 32 or less, each converted by
// from_chars in place; no byte 26, no line records, no checks.
class TPlainTokenizer {
 public:
  explicit TPlainTokenizer(const std::vector<uint8_t>& bytes)
      : p_(reinterpret_cast<const char*>(bytes.data())), end_(p_ + bytes.size()) {}

  template <class T>
  T Next() {
    while (p_ < end_ && static_cast<unsigned char>(*p_) <= 32) ++p_;
    const char* start = p_;
    while (p_ < end_ && static_cast<unsigned char>(*p_) > 32) ++p_;
    T value{};
    std::from_chars(start, p_, value);
    return value;
  }

 private:
  const char* p_;
  const char* end_;
};

void PlainParse(const std::vector<uint8_t>& bytes, TMesh& mesh) {
  TPlainTokenizer in(bytes);
  mesh.VertexCount = in.Next<int>();
  mesh.FaceCount = in.Next<int>();
  mesh.TexVertexCount = in.Next<int>();
  auto points = [&](std::vector<TVec3>& out, int count) {
    out.resize(size_t(count));
    for (TVec3& p : out) p = {in.Next<float>(), in.Next<float>(), in.Next<float>()};
  };
  auto faces = [&](std::vector<TFace>& out, int count) {
    out.resize(size_t(count));
    for (TFace& f : out)
      for (int k = 0; k < 3; ++k) f[k] = uint16_t(in.Next<int>() - 1);
  };
  points(mesh.Vertices, mesh.VertexCount);
  faces(mesh.Faces, mesh.FaceCount);
  points(mesh.TexVertices, mesh.TexVertexCount);
  faces(mesh.TexFaces, mesh.FaceCount);
}

bool SameTables(const TMesh& a, const TMesh& b) {
  auto sameBits = [](const std::vector<TVec3>& x, const std::vector<TVec3>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(TVec3)) == 0;
  };
  return a.VertexCount == b.VertexCount && a.FaceCount == b.FaceCount &&
         a.TexVertexCount == b.TexVertexCount && sameBits(a.Vertices, b.Vertices) &&
         sameBits(a.TexVertices, b.TexVertices) && a.Faces == b.Faces && a.TexFaces == b.TexFaces;
}

// Empty when both readers agree, else what differs.
const std::string& Disagreement() {
  static const std::string text = [] {
    TMesh ours, plain;
    ParseMsh(File(), ours);
    PlainParse(File(), plain);
    if (ours.VertexCount != kCount) return std::string("ParseMsh did not read the whole file");
    return SameTables(ours, plain) ? std::string() : std::string("the tables differ");
  }();
  return text;
}

void BM_MshImport(benchmark::State& state) {
  if (!Disagreement().empty()) return state.SkipWithError(Disagreement().c_str());
  const std::vector<uint8_t>& bytes = File();
  for (auto _ : state) {
    TMesh mesh;
    ParseMsh(bytes, mesh);
    benchmark::DoNotOptimize(mesh.Vertices.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MshImport)->Unit(benchmark::kMillisecond);

void BM_FromCharsTokenizerBaseline(benchmark::State& state) {
  if (!Disagreement().empty()) return state.SkipWithError(Disagreement().c_str());
  const std::vector<uint8_t>& bytes = File();
  for (auto _ : state) {
    TMesh mesh;
    PlainParse(bytes, mesh);
    benchmark::DoNotOptimize(mesh.Vertices.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FromCharsTokenizerBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

// The tables must agree, or the program fails: a baseline that reads something
// else is no baseline.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Disagreement().empty()) {
    std::fprintf(stderr, "bench_msh: ParseMsh and the baseline disagree: %s\n", Disagreement().c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
