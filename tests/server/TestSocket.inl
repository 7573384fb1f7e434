#pragma once

#include <gtest/gtest.h>

namespace testing_support {

template <class M>
M TestSocket::Expect(std::chrono::milliseconds timeout) {
    wire::ServerMessage message = Read(timeout);
    if (const M* m = std::get_if<M>(&message)) return *m;
    ADD_FAILURE() << "unexpected message " << wire::Encode(message);
    return M{};
}

}  // namespace testing_support
