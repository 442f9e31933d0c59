#pragma once
// One zlib stream (RFC 1950) over a buffer, compressed by libdeflate in bands on several
// threads: each band is a deflate stream of its own whose final block is made non-final and
// closed by an empty stored block, so that the bands joined are one deflate stream. Matches
// do not reach back across a band's start, which costs a few bytes a band.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace snapdeck {

// The zlib stream of Data at libdeflate's Level (1 to 12). BandStarts are the offsets where
// bands begin, ascending, the first 0; one band (or none given) compresses in one call on
// this thread. Raises std::bad_alloc when memory runs out.
std::vector<std::uint8_t> CompressZlib(const std::vector<std::uint8_t>& Data,
                                       const std::vector<std::size_t>& BandStarts, int Level);

// Makes the deflate stream Raw, as libdeflate writes it, end without its final flag and with
// an empty stored block, so that another deflate stream can follow it. False when Raw is not
// a deflate stream this reader understands (it is then unchanged in meaning, but unusable).
bool MakeNonFinal(std::vector<std::uint8_t>& Raw);

// Runs Work(0) ... Work(Count - 1) on up to Count threads (this one included) and waits for
// all; the first exception thrown by any is rethrown here.
void RunInParallel(std::size_t Count, const std::function<void(std::size_t)>& Work);

}  // namespace snapdeck
