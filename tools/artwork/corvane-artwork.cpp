// Draws the sun dial's two pictures and writes them as RGBA PNG files:
//   OzariPhotosphere-rc8.png  1254 x 1254  the photosphere, transparent outside the disc
//   CumulusBank-rc8.png       1983 x 793   a bank of cumulus on a transparent sky
// Usage: corvane-artwork OUTPUT_FOLDER
// Everything comes from integer hashes and fixed constants, so every run writes the same
// bytes. Only zlib is needed (for the PNG's deflate stream).

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---- PNG writing -------------------------------------------------------------------

struct Image {
  int w = 0, h = 0;
  std::vector<float> px;  // straight (not premultiplied) r, g, b, a in 0..1
  Image(int width, int height) : w(width), h(height), px(size_t(width) * height * 4, 0.f) {}
  float* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
};

void putBE32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void putChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
              size_t size) {
  putBE32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  putBE32(out, static_cast<uint32_t>(crc));
}

unsigned char toByte(float v) {
  return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

bool writePng(const Image& img, const std::string& path) {
  // Rows with the "Sub" filter: the soft gradients compress far better that way.
  const size_t stride = size_t(img.w) * 4;
  std::vector<unsigned char> raw((stride + 1) * img.h);
  for (int y = 0; y < img.h; ++y) {
    unsigned char* row = &raw[(stride + 1) * y];
    row[0] = 1;
    const float* src = &img.px[size_t(y) * stride];
    unsigned char prev[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < stride; ++i) {
      float v = src[i];
      // Colour under a fully transparent pixel carries nothing: zero it to keep files small.
      if (src[(i & ~size_t(3)) + 3] <= 0.f) v = 0.f;
      const unsigned char b = toByte(v);
      row[1 + i] = static_cast<unsigned char>(b - prev[i & 3]);
      prev[i & 3] = b;
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<unsigned char> ihdr;
  putBE32(ihdr, static_cast<uint32_t>(img.w));
  putBE32(ihdr, static_cast<uint32_t>(img.h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive, no interlace
  putChunk(out, "IHDR", ihdr.data(), ihdr.size());
  putChunk(out, "IDAT", packed.data(), packedSize);
  putChunk(out, "IEND", nullptr, 0);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// ---- noise -------------------------------------------------------------------------

uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
uint32_t hash3(int x, int y, int z, uint32_t seed) {
  return hash(uint32_t(x) * 0x8DA6B343u ^
              hash(uint32_t(y) * 0xD8163841u ^ hash(uint32_t(z) * 0xCB1AB31Fu ^ seed)));
}
float unit(uint32_t h) { return float(h >> 8) * (1.f / 16777216.f); }  // 0..1

float smooth(float t) { return t * t * (3.f - 2.f * t); }
float smoothstep(float a, float b, float x) {
  return smooth(std::clamp((x - a) / (b - a), 0.f, 1.f));
}
float mix(float a, float b, float t) { return a + (b - a) * t; }

// Value noise 0..1 on the integer lattice (z fixed for 2D use).
float valueNoise(float x, float y, float z, uint32_t seed) {
  const int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
  const float fx = smooth(x - ix), fy = smooth(y - iy), fz = smooth(z - iz);
  float c[2];
  for (int k = 0; k < 2; ++k) {
    const float a = unit(hash3(ix, iy, iz + k, seed)), b = unit(hash3(ix + 1, iy, iz + k, seed));
    const float d = unit(hash3(ix, iy + 1, iz + k, seed)),
                e = unit(hash3(ix + 1, iy + 1, iz + k, seed));
    c[k] = mix(mix(a, b, fx), mix(d, e, fx), fy);
  }
  return mix(c[0], c[1], fz);
}

// Sum of octaves, normalised to 0..1.
float fbm(float x, float y, float z, int octaves, uint32_t seed) {
  float sum = 0.f, amp = 1.f, norm = 0.f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * valueNoise(x, y, z, seed + 101u * uint32_t(o));
    norm += amp;
    amp *= 0.5f;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f + 5.3f;
    z = z * 2.03f + 11.7f;
  }
  return sum / norm;
}

// Cellular noise in 3D: distances to the nearest and second-nearest feature points.
void cells(float x, float y, float z, uint32_t seed, float& f1, float& f2) {
  const int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
  f1 = f2 = 9.f;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t h = hash3(ix + dx, iy + dy, iz + dz, seed);
        const float px = ix + dx + unit(h), py = iy + dy + unit(hash(h ^ 0x9E3779B9u));
        const float pz = iz + dz + unit(hash(h ^ 0x7F4A7C15u));
        const float d = (px - x) * (px - x) + (py - y) * (py - y) + (pz - z) * (pz - z);
        if (d < f1) {
          f2 = f1;
          f1 = d;
        } else if (d < f2) {
          f2 = d;
        }
      }
  f1 = std::sqrt(f1);
  f2 = std::sqrt(f2);
}

// ---- the sun -----------------------------------------------------------------------

struct Spot {
  float x, y, r;  // disc coordinates (-1..1) and umbra radius
};

Image drawSun() {
  constexpr int kSize = 1254;
  // The dial draws the picture into a square of half-size 1.045 disc radii.
  constexpr float kRadius = kSize / (2.f * 1.045f);
  constexpr float kCentre = kSize * 0.5f;
  // A small spot group: it is what makes a bright disc read as the sun.
  const Spot spots[] = {{0.31f, -0.22f, 0.016f},
                        {0.352f, -0.208f, 0.009f},
                        {0.287f, -0.192f, 0.006f},
                        {-0.42f, 0.30f, 0.010f}};
  Image img(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f - kCentre) / kRadius, dy = (y + 0.5f - kCentre) / kRadius;
      const float rr = dx * dx + dy * dy, d = std::sqrt(rr);
      const float alpha = std::clamp((1.f - d) * kRadius + 0.5f, 0.f, 1.f);
      if (alpha <= 0.f) continue;
      const float mu = std::sqrt(std::max(0.f, 1.f - std::min(rr, 1.f)));
      const float sx = dx, sy = dy, sz = mu;  // point on the sphere

      // Limb darkening, stronger in blue and green, so the edge turns orange-red.
      const float l = 1.f - mu;
      float r = 1.00f * (1.f - 0.30f * l - 0.12f * l * l);
      float g = 0.80f * (1.f - 0.52f * l - 0.14f * l * l);
      float b = 0.44f * (1.f - 0.90f * l - 0.08f * l * l);

      // Granulation: soft bright cells with darker lanes between them, fading to the limb.
      float f1, f2;
      cells(sx * 70.f, sy * 70.f, sz * 70.f, 0xA511u, f1, f2);
      const float cell = 1.f - smoothstep(0.0f, 0.9f, f1);
      const float lane = smoothstep(0.0f, 0.45f, f2 - f1);
      const float fine = fbm(sx * 190.f, sy * 190.f, sz * 190.f, 2, 0x51u) - 0.5f;
      float grain = (0.5f * cell + 0.5f * lane - 0.55f) * 0.07f + fine * 0.03f;
      grain *= 0.3f + 0.7f * mu;

      // Large-scale mottling and faculae: faint bright veins that show near the limb.
      const float mottle = fbm(sx * 4.f, sy * 4.f, sz * 4.f, 4, 0x1234u) - 0.5f;
      const float veins = fbm(sx * 16.f, sy * 16.f, sz * 16.f, 5, 0x7777u);
      const float facula = smoothstep(0.58f, 0.74f, veins) * smoothstep(0.6f, 0.97f, d) * 0.13f;

      float lum = 1.f + grain + mottle * 0.06f + facula;

      // Spots: dark umbra, brown penumbra.
      for (const Spot& s : spots) {
        const float sd = std::sqrt((dx - s.x) * (dx - s.x) + (dy - s.y) * (dy - s.y)) / s.r;
        const float pen = 1.f - smoothstep(1.5f, 2.4f, sd + (fine * 1.2f));
        const float umb = 1.f - smoothstep(0.6f, 1.0f, sd);
        lum *= 1.f - 0.30f * pen - 0.50f * umb;
      }
      r *= lum;
      g *= lum * (1.f - 0.06f * facula);
      b *= lum;

      // A touch of highlight compression so the centre stays warm instead of clipping white.
      auto tone = [](float v) { return 1.f - std::exp(-v * 1.9f); };
      const float n = 1.f / tone(1.f);
      float* p = img.at(x, y);
      p[0] = tone(r) * n;
      p[1] = tone(g) * n * 0.98f;
      p[2] = tone(b) * n * 0.92f;
      p[3] = alpha;
    }
  }
  return img;
}

// ---- the clouds --------------------------------------------------------------------

struct Puff {
  float x, y, r;  // pixels
};

Image drawClouds() {
  constexpr int kW = 1983, kH = 793;
  const float base = kH * 0.74f;  // the flat bottom of the bank

  // Puffs: three heaps of domes (a tall one in the middle) joined by lower ones, smaller
  // domes piled on top, so the bank reads as several clouds rather than one ribbon.
  std::vector<Puff> puffs;
  uint32_t s = 0xC10D5u;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return unit(hash(s));
  };
  const float left = 170.f, right = kW - 170.f;
  const float heapCentre[3] = {0.17f, 0.52f, 0.84f}, heapHeight[3] = {0.75f, 1.0f, 0.6f};
  for (int i = 0; i < 15; ++i) {
    const float t = i / 14.f;
    const float x = mix(left, right, t) + (rnd() - 0.5f) * 50.f;
    float bell = 0.25f;
    for (int c = 0; c < 3; ++c) {
      const float d = (t - heapCentre[c]) / 0.11f;
      bell = std::max(bell, heapHeight[c] * std::exp(-d * d));
    }
    const float r = (90.f + 150.f * bell) * (0.85f + 0.3f * rnd());
    const float y = base - r * 0.35f + (rnd() - 0.5f) * 30.f * (1.f - bell);
    puffs.push_back({x, y, r});
    const int heap = int(rnd() * 3.99f * bell);
    for (int k = 0; k < heap; ++k) {
      const float rr = r * (0.45f + 0.3f * rnd());
      puffs.push_back({x + (rnd() - 0.5f) * r, y - r * (0.55f + 0.35f * rnd()), rr});
    }
  }
  for (int i = 0; i < 36; ++i) {  // small billows along the edges
    const Puff& p = puffs[size_t(rnd() * (puffs.size() - 0.01f))];
    const float a = -3.14159265f * (0.1f + 0.8f * rnd());
    const float rr = p.r * (0.22f + 0.18f * rnd());
    puffs.push_back({p.x + std::cos(a) * p.r * 0.8f, p.y + std::sin(a) * p.r * 0.8f, rr});
  }

  // Height field: the puffs as spheres seen from the front, joined by a soft maximum
  // (log of summed exponentials) so that neighbouring domes melt into each other.
  constexpr float kBlend = 1.f / 18.f;
  std::vector<float> z(size_t(kW) * kH, 0.f);
  for (const Puff& p : puffs) {
    const int x0 = std::max(0, int(p.x - p.r)), x1 = std::min(kW - 1, int(p.x + p.r) + 1);
    const int y0 = std::max(0, int(p.y - p.r)), y1 = std::min(kH - 1, int(p.y + p.r) + 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float dx = x + 0.5f - p.x, dy = y + 0.5f - p.y;
        const float q = p.r * p.r - dx * dx - dy * dy;
        if (q > 0.f) z[size_t(y) * kW + x] += std::exp(std::sqrt(q) * kBlend) - 1.f;
      }
  }
  for (float& h : z) h = std::log1p(h) / kBlend;
  // Billowy detail on the surface, and a soft flat base. The shading follows the domes
  // (before the base is cut), so the base darkens gradually instead of as a flat slab.
  std::vector<float> cover(z.size(), 0.f);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float& h = z[size_t(y) * kW + x];
      if (h <= 0.f) continue;
      const float n = (fbm(x / 95.f, y / 95.f, 0.5f, 3, 0xC0FFEEu) - 0.5f) * 34.f +
                      (fbm(x / 40.f, y / 40.f, 1.5f, 2, 0xBEEFu) - 0.5f) * 5.f;
      h = std::max(0.f, h + n);
      const float wave = (fbm(x / 160.f, 7.5f, 0.f, 2, 0xBA5Eu) - 0.5f) * 40.f;
      cover[size_t(y) * kW + x] =
          h * (1.f - smoothstep(base - 110.f, base + 10.f, float(y) + wave + n * 0.6f));
    }

  auto heightAt = [&](int x, int y) {
    x = std::clamp(x, 0, kW - 1);
    y = std::clamp(y, 0, kH - 1);
    return z[size_t(y) * kW + x];
  };

  // Light from above, a little from the left and toward the viewer.
  const float lx = -0.35f, ly = -0.80f, lz = 0.48f;
  Image img(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float h = heightAt(x, y), c = cover[size_t(y) * kW + x];
      if (c <= 0.f) continue;
      // Soft, slightly wispy edge.
      const float wisp = fbm(x / 24.f, y / 24.f, 3.5f, 3, 0xF00Du);
      const float alpha = smoothstep(0.f, 60.f, c * (0.6f + 0.8f * wisp));
      if (alpha <= 0.f) continue;
      const float gx = (heightAt(x + 6, y) - heightAt(x - 6, y)) / 12.f;
      const float gy = (heightAt(x, y + 6) - heightAt(x, y - 6)) / 12.f;
      const float nl = 1.f / std::sqrt(gx * gx + gy * gy + 1.f);
      const float lit = std::max(0.f, (-gx * lx - gy * ly + lz) * nl);
      // Light reaching a point falls with the cloud above it (a cheap self-shadow).
      const float above = heightAt(x - 20, y - 45);
      const float shadow = smoothstep(0.f, 160.f, above - h * 0.5f) * 0.18f;
      // Bases are shaded grey-blue; lit tops are warm white.
      const float low = smoothstep(base - 330.f, base - 30.f, float(y));
      const float light = std::clamp(0.50f + 0.65f * lit - shadow - 0.55f * low * low, 0.f, 1.f);
      float* p = img.at(x, y);
      p[0] = mix(0.56f, 1.00f, light);
      p[1] = mix(0.61f, 0.99f, light);
      p[2] = mix(0.69f, 0.97f, light);
      p[3] = alpha * 0.96f;
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-artwork OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!writePng(drawSun(), dir + "/OzariPhotosphere-rc8.png") ||
      !writePng(drawClouds(), dir + "/CumulusBank-rc8.png")) {
    std::fprintf(stderr, "corvane-artwork: cannot write the images to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
