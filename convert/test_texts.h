// The small texts that the tests of convert build their files on.
#ifndef QUORVEL_CONVERT_TEST_TEXTS_H_
#define QUORVEL_CONVERT_TEST_TEXTS_H_

#include <cstdint>
#include <vector>

namespace convert::test_texts {

using V = std::vector<std::uint8_t>;

/// A header of the least the layout needs: the file-size field and the data marker.
inline const V kHeader = {'*', '*', 0, 0, 0, 0, 0xA5, 0x5A};
/// A text's variable data: size field, one line, end tag.
inline const V kVariableData = {0x00, 0x0A, 0x00, 0x01, ' ', 'v', 'o', 'i', 'l', 0xE0, 0x00, 0xE0};

}  // namespace convert::test_texts

#endif  // QUORVEL_CONVERT_TEST_TEXTS_H_
