// The sub-block writer: full blocks as soon as they are full, the last one on closing, never
// a block of count 0; and the refusals of the stream operations it does not allow.

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "GIFSubBlockWriter.h"
#include "platform/Messages.h"
#include "tests/gif/EncoderTestUtil.h"
#include "tests/gif/GifOracle.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/ShortStream.h"

namespace snapdeck::test {
namespace {

Bytes Numbered(std::size_t count) {
  Bytes out(count);
  std::iota(out.begin(), out.end(), std::uint8_t{1});
  return out;
}

// What the writer should put out for Data: blocks of 255 and a last, shorter one.
Bytes Blocked(const Bytes& data) {
  Bytes out;
  for (std::size_t pos = 0; pos < data.size(); pos += 255) {
    const std::size_t count = std::min<std::size_t>(255, data.size() - pos);
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + count));
  }
  return out;
}

Bytes Contents(const TMemoryStream& stream) {
  return Bytes(stream.Memory().begin(), stream.Memory().end());
}

TEST(GIFSubBlockWriter, CutsIntoBlocks) {
  for (const std::size_t size : {0, 1, 254, 255, 256, 510, 511, 1000}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const Bytes data = Numbered(size);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{255}, std::size_t{100000}}) {
      TMemoryStream stream;
      {
        TGIFWriter writer(stream);
        for (std::size_t pos = 0; pos < data.size(); pos += piece) {
          const std::size_t count = std::min(piece, data.size() - pos);
          if (count == 1) {
            writer.PutByte(data[pos]);
          } else {
            EXPECT_EQ(writer.Write(data.data() + pos, static_cast<std::int64_t>(count)),
                      static_cast<std::int64_t>(count));
          }
          // Every full block is out at once; the rest waits.
          EXPECT_EQ(stream.Size(), static_cast<std::int64_t>((pos + count) / 255 * 256));
        }
        writer.Write(data.data(), 0);
      }
      EXPECT_TRUE(Contents(stream) == Blocked(data));
    }
  }
}

TEST(GIFSubBlockWriter, CloseWritesTheLastBlockOnce) {
  TMemoryStream stream;
  TGIFWriter writer(stream);
  writer.PutByte(9);
  writer.Close();
  writer.Close();
  writer.EmitBlock();
  EXPECT_EQ(Contents(stream), (Bytes{1, 9}));
}

TEST(GIFSubBlockWriter, ShortWriteRaises) {
  test::TShortStream stream(100);
  TGIFWriter writer(stream);
  const Bytes data = Numbered(255);
  EXPECT_THROW_EXACTLY(writer.Write(data.data(), 255), EWriteError, kWriteError);
}

TEST(GIFSubBlockWriter, RefusesReadingAndSeeking) {
  TMemoryStream stream;
  TGIFWriter writer(stream);
  TGIFStream bare(stream);
  std::uint8_t byte = 0;
  EXPECT_THROW_EXACTLY(writer.Read(&byte, 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_EXACTLY(writer.Seek(0, soBeginning), Exception, kInvalidStreamOperation);
  EXPECT_THROW_EXACTLY(bare.Read(&byte, 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_EXACTLY(bare.Write(&byte, 1), Exception, kInvalidStreamOperation);
  EXPECT_THROW_EXACTLY(bare.Seek(0, soEnd), Exception, kInvalidStreamOperation);
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace snapdeck::test
