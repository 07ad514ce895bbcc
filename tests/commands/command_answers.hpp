// A command's answer read the way the command tests read it: the value of a call
// that must succeed, or the text of one that must fail. Either way round fails
// the test and names the command.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/commands/fake_shell.hpp"

namespace vrk::test {

inline json::Value answered(TestApp& app, std::string name, json::Value args = json::Value::object()) {
    const auto answer = app.call_and_wait(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
    return json::Value::parse(answer.json);
}

inline std::string refused(TestApp& app, std::string name, json::Value args) {
    const auto answer = app.call_and_wait(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.json;
    return json::Value::parse(answer.json).get<std::string>();
}

}  // namespace vrk::test
