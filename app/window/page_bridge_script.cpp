/*
 * Builds two pieces of JavaScript: the bridge installed in the page and the short call that hands
 * it one event. Values enter both as quoted literals, so a quote or line break in them cannot end
 * the string early. The event call first tests for the bridge's delivery function and does nothing
 * in a page without it.
 */
#include "app/window/page_bridge_script.hpp"

#include "app/window/window_config.hpp"
#include "core/json/writer.hpp"
#include "core/text/replace.hpp"

namespace vrk::window {
namespace {

// A JavaScript string literal: JSON's, with the two line separators escaped
// as older script engines require.
void append_js_string(std::string& out, std::string_view text) {
    std::string quoted;
    json::append_string(quoted, text);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        // These three bytes are U+2028 in UTF-8, and the next case is U+2029. Adding 2 here and 1
        // in the loop header skips the whole sequence.
        if (quoted.compare(i, 3, "\xE2\x80\xA8") == 0) {
            out += "\\u2028";
            i += 2;
        } else if (quoted.compare(i, 3, "\xE2\x80\xA9") == 0) {
            out += "\\u2029";
            i += 2;
        } else {
            out += quoted[i];
        }
    }
}

// CHANNEL, TOKEN and FILE_ORIGIN are placeholders, so these words must not be used for anything
// else in the body. A reply's first character is its status: '1{"a":2}' resolves to {"a":2}, while
// any other first character throws the parsed rest. JSON's functions are captured at the start, so
// later changes by the page do not affect the bridge. Delivery walks a copy of the handlers, so
// one may unsubscribe while it runs.
constexpr std::string_view kScriptBody = R"((() => {
  const channel = window.webkit.messageHandlers[CHANNEL];
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();
  let nextListener = 1;
  const invoke = async (cmd, args) => {
    const text = await post(stringify({ token: TOKEN, cmd: String(cmd), args: args === undefined ? {} : args }));
    const value = parse(text.slice(1));
    if (text[0] !== '1') throw value;
    return value;
  };
  const listen = (event, handler) => {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return () => { const set = listeners.get(event); if (set) set.delete(id); };
  };
  const deliver = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set) return;
    const payload = parse(payloadText);
    for (const handler of [...set.values()]) {
      try { handler({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  const convertFileSrc = (path) => FILE_ORIGIN + '/' + encodeURIComponent(path);
  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__VRK__', fixed(Object.freeze({ invoke, listen, convertFileSrc })));
  Object.defineProperty(window, '__VRK_DELIVER__', fixed(deliver));
})();
)";

std::string js_string(std::string_view text) {
    std::string out;
    append_js_string(out, text);
    return out;
}

}  // namespace

std::string page_bridge_script(std::string_view token) {
    std::string script(kScriptBody);
    // Each pass also scans the text inserted before it, so the channel name and the token must not
    // contain a later placeholder's word.
    script = text::replace_all(script, "CHANNEL", js_string(kBridgeChannel));
    script = text::replace_all(script, "TOKEN", js_string(token));
    script = text::replace_all(script, "FILE_ORIGIN", js_string(kFileOrigin));
    return script;
}

std::string event_delivery_script(std::string_view name, std::string_view payload_json) {
    std::string script = "window.__VRK_DELIVER__&&window.__VRK_DELIVER__(";
    append_js_string(script, name);
    script += ',';
    append_js_string(script, payload_json);
    script += ')';
    return script;
}

}  // namespace vrk::window
