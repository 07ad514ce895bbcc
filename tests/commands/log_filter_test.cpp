// The log filter: directives parsed as a table, the most specific one decides,
// the environment replaces the defaults only when every directive is valid.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "app/shell/log_filter.hpp"
#include "tests/commands/scoped_env.hpp"

using namespace vrk;
using spdlog::level::level_enum;

namespace {

// Parsing is all or nothing: one bad directive refuses the text, and good ones keep the order they
// were written in.
TEST(LogFilter, DirectivesParseOrTheWholeTextIsRefused) {
    using D = shell::LogDirective;
    struct Case {
        const char* text;
        std::optional<std::vector<D>> directives;
    };
    // Blanks around names, levels and commas are dropped and empty parts are skipped, yet a text
    // left with no directive at all, such as ",,", is refused.
    const std::vector<Case> cases = {
        {"debug", std::vector<D>{{std::nullopt, level_enum::debug}}},
        {"INFO,imap=trace", std::vector<D>{{std::nullopt, level_enum::info}, {"imap", level_enum::trace}}},
        {" warn , vrk_lib::commands = error ,", std::vector<D>{{std::nullopt, level_enum::warn},
                                                               {"vrk_lib::commands", level_enum::err}}},
        {"info,imap=loud", std::nullopt},
        {"verbose", std::nullopt},
        {"=debug", std::nullopt},
        {"a b=info", std::nullopt},
        {"", std::nullopt},
        {",,", std::nullopt},
    };
    for (const auto& c : cases) {
        auto filter = shell::LogFilter::parse(c.text);
        // The assertion stops the test when one side is empty and the other is not, so the
        // expected list below is read only when it exists.
        ASSERT_EQ(filter.has_value(), c.directives.has_value()) << c.text;
        if (filter) {
            EXPECT_EQ(filter->directives(), *c.directives) << c.text;
        }
    }
}

TEST(LogFilter, TheMostSpecificDirectiveDecides) {
    const auto filter = *shell::LogFilter::parse("warn,vrk_lib=info,vrk_lib::commands=trace,imap=error");
    struct Case {
        const char* module;
        level_enum level;
    };
    // A directive covers its module and whatever is nested under it with "::". "vrk_libx" merely
    // begins with the same letters, so it falls back to the bare "warn".
    for (const Case& c : std::vector<Case>{{"store", level_enum::warn},
                                           {"vrk_lib", level_enum::info},
                                           {"vrk_lib::updater", level_enum::info},
                                           {"vrk_lib::commands", level_enum::trace},
                                           {"vrk_lib::commands::x", level_enum::trace},
                                           {"vrk_libx", level_enum::warn},
                                           {"imap", level_enum::err}})
        EXPECT_EQ(filter.level_for(c.module), c.level) << c.module;
    EXPECT_FALSE(filter.passes("store", level_enum::info));
    EXPECT_TRUE(filter.passes("vrk_lib::commands", level_enum::debug));
    // The lowest level is taken over all directives, here the trace of vrk_lib::commands, and not
    // from the bare one.
    EXPECT_EQ(filter.lowest(), level_enum::trace);
    EXPECT_FALSE(shell::LogFilter::parse("imap=info")->passes("store", level_enum::err)) << "no directive, no record";
}

TEST(LogFilter, TheEnvironmentReplacesTheDefaultsOnlyWhenValid) {
    test::ScopedEnv env;
    // The variable may already be set where the tests run, so it is cleared before the defaults
    // are read.
    env.unset(shell::kLogFilterVariable);
    auto defaults = shell::init_log_filter();
    EXPECT_EQ(defaults.level_for("store"), level_enum::info);
    EXPECT_EQ(defaults.level_for("matrix::crypto"), level_enum::warn);
    EXPECT_EQ(defaults.level_for("matrix"), level_enum::warn);

    env.set(shell::kLogFilterVariable, "debug");
    auto debug = shell::init_log_filter();
    // Under the defaults the matrix modules stand at warn. Debug here shows that the variable's
    // text took their place entirely.
    EXPECT_EQ(debug.level_for("matrix::base"), level_enum::debug) << "the defaults are not added";
    EXPECT_EQ(debug.level_for("store"), level_enum::debug);

    // The valid "debug" is thrown away together with the bad directive: info is the default level,
    // not the one written here.
    env.set(shell::kLogFilterVariable, "debug,store=nonsense");
    EXPECT_EQ(shell::init_log_filter().level_for("store"), level_enum::info);
    // The byte 0xFF cannot occur in UTF-8, so this covers a variable that is not valid text.
    env.set(shell::kLogFilterVariable, "debug,\xff=trace");
    EXPECT_EQ(shell::init_log_filter().level_for("store"), level_enum::info);
}

TEST(LogFilter, TheSinkPassesOnlyWhatTheFilterLetsThrough) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
    auto sink = shell::filtered_sink(ring, *shell::LogFilter::parse("info,matrix=warn"));
    sink->set_pattern("%n %l %v");
    spdlog::logger store("store", sink), chat("matrix::base", sink);
    // A spdlog logger drops records below its own level, info by default, before a sink sees them.
    // Opening both loggers to trace leaves the decision to the filter alone.
    store.set_level(level_enum::trace);
    chat.set_level(level_enum::trace);
    store.debug("не пройдёт");
    store.info("пройдёт");
    chat.info("не пройдёт");
    chat.warn("пройдёт");
    auto lines = ring->last_formatted();
    ASSERT_EQ(lines.size(), 2u);
    // Only the beginning is compared, because the formatter ends each record with a line break.
    EXPECT_TRUE(lines[0].starts_with("store info пройдёт"));
    EXPECT_TRUE(lines[1].starts_with("matrix::base warning пройдёт"));
}

}  // namespace
