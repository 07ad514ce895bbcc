// The other vault records: Telegram, chat and organisation sessions, the sync
// device. Their stored forms are fixed byte for byte; reading is lenient about
// order and unknown keys, strict about types and what is required.
#include <gtest/gtest.h>

#include "app/secrets/chat_session.hpp"
#include "app/secrets/org_session.hpp"
#include "app/secrets/sync_device.hpp"
#include "app/secrets/telegram_records.hpp"
#include "platform/credential_store/memory_store.hpp"

namespace vrk::secrets {
namespace {

// Fixture tests write records through the typed vault functions, then check the raw text in the
// vault or read it back through a second Vault over the same in-memory store, so that nothing held
// by the first can answer for it. The other tests feed JSON straight to the readers and compare
// whole error texts. The column in those texts is the end of a bad value, or the closing brace
// when a field is missing, so changing an input's length moves it.
struct RecordsTest : ::testing::Test {
    std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
    // Members are initialised in the order they are declared, so the store must stay above the
    // vault built from it.
    Vault vault{store};
};

// Fills the key with bytes that differ from their neighbours, so a shifted or swapped byte shows.
// They start 1, 8, 15, which is the 01080f expected in the stored text; the cast wraps larger
// values, 260 becoming 4 at index 37.
AuthKey sample_key() {
    AuthKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}

TEST_F(RecordsTest, TelegramSessionRoundTrips) {
    DcOption with_key{2, *parse_socket_v4("149.154.167.51:443"), *parse_socket_v6("[2001:67c:4e8:f002::a]:443"),
                      sample_key()};
    // The second option covers what the first does not: an IPv6 scope number and no key.
    DcOption scoped{4, *parse_socket_v4("10.0.0.1:80"), *parse_socket_v6("[fe80::1%3]:8443"), std::nullopt};
    ASSERT_TRUE(vault_put_tg_session(vault, 2, {with_key, scoped}).ok());

    auto stored = vault.get_text("tg:session");
    ASSERT_TRUE(stored.ok() && *stored);
    const std::string& text = **stored;
    // Only the start of the key is compared here; the rest of it is covered by the round trip
    // below.
    EXPECT_TRUE(text.starts_with(
        R"({"home_dc":2,"dc_options":[{"id":2,"ipv4":"149.154.167.51:443","ipv6":"[2001:67c:4e8:f002::a]:443","auth_key":"01080f)"));
    // A key that is not there is written as an explicit null, unlike the chat session's refresh
    // token, which is left out.
    EXPECT_NE(text.find(R"({"id":4,"ipv4":"10.0.0.1:80","ipv6":"[fe80::1%3]:8443","auth_key":null}]})"), std::string::npos);

    // The dereferenced pointer gives an lvalue to pass, and the temporary vault lives until the
    // end of this statement.
    auto back = vault_get_tg_session(*std::make_unique<Vault>(store));
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(**back, (Secret{2, {with_key, scoped}}));
}

TEST(TelegramRecords, SocketAddressesInTheirTextForms) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    };
    // Of two equally long runs of zeros the first is shortened, and a single zero group is not. A
    // mapped IPv4 address keeps its dots, and scope 0 is dropped. Brackets, a numeric scope and a
    // port that fits 16 bits are required.
    const std::vector<Case> v6 = {
        {"[2001:0db8:0000:0000:0001:0000:0000:0001]:1", "[2001:db8::1:0:0:1]:1"},
        {"[::ffff:1.2.3.4]:5", "[::ffff:1.2.3.4]:5"},
        {"[2001:db8:0:1:1:1:1:1]:5", "[2001:db8:0:1:1:1:1:1]:5"},
        {"[fe80::1%0]:5", "[fe80::1]:5"},
        {"[::]:0", "[::]:0"},
        {"fe80::1:5", nullptr},
        {"[fe80::1]:70000", nullptr},
        {"[fe80::1%x]:5", nullptr},
    };
    for (const auto& c : v6) {
        SCOPED_TRACE(c.in);
        auto socket = parse_socket_v6(c.in);
        // Stops the test on a mismatch, so a null expected text never reaches the comparison
        // below.
        ASSERT_EQ(socket.has_value(), c.out != nullptr);
        if (socket) {
            EXPECT_EQ(socket_text(*socket), c.out);
        }
    }
    // In turn: three octets, a leading zero, no port, an empty port and a signed port.
    for (const char* refused : {"1.2.3:4", "01.2.3.4:5", "1.2.3.4", "1.2.3.4:", "1.2.3.4:+5"})
        EXPECT_FALSE(parse_socket_v4(refused)) << refused;
}

TEST(TelegramRecords, ReadingIsStrictAboutTypesAndKeys) {
    const std::string key(512, 'A');
    // Left without its closing brace so that each case can add a key or close it at once. The
    // order is mixed and one key is unknown on purpose.
    const std::string dc = R"({"ipv6":"[::1]:1","id":1,"ipv4":"1.2.3.4:5","extra":0)";
    struct Case {
        std::string text;
        const char* error;  // "" when it reads
    };
    // The columns follow from the lengths: 27 characters before the option, 53 of the option, 13
    // up to the key's opening quote, 510 digits and the closing quote make 604. The last number is
    // one above the largest i32.
    const std::vector<Case> cases = {
        {R"({"home_dc":1,"dc_options":[)" + dc + R"(,"auth_key":")" + key + R"("}]})", ""},
        {R"({"home_dc":1,"dc_options":[)" + dc + "}]}", ""},
        {R"({"home_dc":1,"dc_options":[]})", ""},
        {R"({"home_dc":1,"dc_options":[)" + dc + R"(,"auth_key":")" + key.substr(2) + R"("}]})",
         "json: invalid length 510, expected 512 hexadecimal digits at `auth_key` at `dc_options` "
         "at line 1 column 604"},
        {R"({"home_dc":1,"dc_options":[)" + dc + R"(,"auth_key":")" + key + R"(00"}]})",
         "json: invalid length 514, expected 512 hexadecimal digits at `auth_key` at `dc_options` "
         "at line 1 column 608"},
        {R"({"home_dc":1,"dc_options":[)" + dc + R"(,"auth_key":"g)" + key.substr(1) + R"("}]})",
         "json: invalid character in the authorisation key at index 0 at `auth_key` at `dc_options` "
         "at line 1 column 606"},
        {R"({"home_dc":2147483648,"dc_options":[]})",
         "json: invalid value: integer `2147483648`, expected i32 at `home_dc` at line 1 column 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_secret(c.text);
        if (*c.error == '\0') {
            EXPECT_TRUE(read.ok()) << read.error().text();
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().text(), c.error);
        }
    }
    // Capital digits are read too, although keys are written in small ones: each AA pair becomes
    // one 0xAA byte.
    auto upper = read_secret(cases[0].text);
    ASSERT_TRUE(upper.ok());
    EXPECT_EQ(upper->dc_options[0].auth_key->front(), 0xAA);

    EXPECT_EQ(read_saved_app(R"({"api_hash":"h","api_id":7,"x":1})")->api_id, 7);
    EXPECT_EQ(read_saved_app(R"({"api_id":"7","api_hash":"h"})").error().text(),
              "json: invalid type: string \"7\", expected i32 at `api_id` at line 1 column 13");
    EXPECT_EQ(read_org_proxy(R"({"url":"socks5+tls://p:1"})").error().text(),
              "json: missing field `space` at line 1 column 26");
}

TEST_F(RecordsTest, AppAndOrganisationProxyEntries) {
    ASSERT_TRUE(vault_put_tg_app(vault, 12345, "hash").ok());
    EXPECT_EQ(vault.get_text("tg:app")->value_or(""), R"({"api_id":12345,"api_hash":"hash"})");
    ASSERT_TRUE(vault_remove_tg_app(vault).ok());
    // An absent entry is a successful read of an empty optional, not an error.
    EXPECT_FALSE(*vault_get_tg_app(vault));

    ASSERT_TRUE(vault_save_org_proxy(vault, "socks5+tls://p.example:443", "").ok());
    EXPECT_EQ(vault.get_text("tg:org_proxy")->value_or(""), R"({"url":"socks5+tls://p.example:443","space":""})");
    // An empty address removes the stored entry, whatever the space says; doing it again with
    // nothing stored still succeeds.
    ASSERT_TRUE(vault_save_org_proxy(vault, "", "other").ok());
    EXPECT_FALSE(*vault_get_org_proxy(vault));
    EXPECT_TRUE(vault_save_org_proxy(vault, "", "other").ok());
}

TEST_F(RecordsTest, ChatSessionForms) {
    // Has a null refresh token, unknown keys at both levels and no organisation, to show what
    // reading tolerates.
    const std::string minimal =
        R"({"homeserver":"https://m.example","email":"a@b.ru","passphrase":"pp","session":{"user_id":"@a:m.example",)"
        R"("device_id":"D","access_token":"t","refresh_token":null,"x":1},"service":"https://s.example",)"
        R"("account_id":"custom:a@b.ru","internal_domains":[],"y":2})";
    auto read = read_chat_session(minimal);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->org, "");
    EXPECT_FALSE(read->session.refresh_token);
    // Writing back drops the null token and the unknown keys, but puts in the organisation even
    // when it is empty.
    EXPECT_EQ(chat_session_json(*read),
              R"({"homeserver":"https://m.example","email":"a@b.ru","passphrase":"pp","session":{"user_id":"@a:m.example",)"
              R"("device_id":"D","access_token":"t"},"service":"https://s.example","account_id":"custom:a@b.ru",)"
              R"("internal_domains":[],"org":""})");

    ChatSession full = *read;
    full.session.refresh_token = "r";
    full.internal_domains = {"b.ru", "c.ru"};
    full.org = "Орг";
    ASSERT_TRUE(vault_put_chat_session(vault, "chat:session:custom:a@b.ru", full).ok());
    auto back = vault_get_chat_session(*std::make_unique<Vault>(store), "chat:session:custom:a@b.ru");
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(**back, full);

    auto without_domains = minimal;
    // The 22 characters include the trailing comma, so the rest stays valid JSON and only the
    // missing field can be refused. The text shrinks from 255 characters to 233, the column
    // reported.
    without_domains.replace(without_domains.find(R"("internal_domains":[],)"), 22, "");
    EXPECT_EQ(read_chat_session(without_domains).error().text(),
              "json: missing field `internal_domains` at line 1 column 233");
    // In turn: no leading @, an empty name, no server, a space in the name, an empty server and a
    // port that is not a number. The 12 below is the length of the replaced id.
    for (const char* user : {"a:m.example", "@:m.example", "@a", "@a b:m.example", "@a:", "@a:host:port"}) {
        auto bad = minimal;
        bad.replace(bad.find("@a:m.example"), 12, user);
        EXPECT_FALSE(read_chat_session(bad).ok()) << user;
    }
    for (const char* user : {"@A.b=c:m.example:8448", "@a:[::1]:8448", "@a:1.2.3.4"}) {
        auto good = minimal;
        good.replace(good.find("@a:m.example"), 12, user);
        EXPECT_TRUE(read_chat_session(good).ok()) << user;
    }
}

TEST(OrgSessionRecord, DefaultsAndStrictness) {
    auto smallest = read_org_session(R"({"accountId":"a","email":"b","service":"c"})");
    ASSERT_TRUE(smallest.ok()) << smallest.error().text();
    // Three keys are enough. The two flags that default to true are the ones to watch: a record
    // without them must not read as false.
    EXPECT_EQ(org_session_json(*smallest),
              R"({"accountId":"a","email":"b","service":"c","token":"","org":"","access":"","spaceId":"","mode":"",)"
              R"("ownModels":true,"externalBoxes":true,"domains":[],"members":[],"personalOnOrg":false,"support":"",)"
              R"("admin":false,"at":0})");
    EXPECT_EQ(read_org_session(R"({"accountId":"a","email":"b","service":"c","at":-5})")->at, -5);
    struct Case {
        const char* text;
        const char* error;
    };
    // With several fields missing, accountId is the one named. A null is refused even for token,
    // which may be left out altogether.
    const std::vector<Case> refused = {
        {R"({"accountId":"a","email":"b"})", "json: missing field `service` at line 1 column 29"},
        {R"({"unknown":1})", "json: missing field `accountId` at line 1 column 13"},
        {R"({"accountId":"a","email":"b","service":"c","token":null})",
         "json: invalid type: null, expected a string at `token` at line 1 column 55"},
        {R"({"accountId":"a","email":"b","service":"c","at":1.5})",
         "json: invalid type: floating point `1.5`, expected i64 at `at` at line 1 column 51"},
    };
    for (const auto& c : refused) EXPECT_EQ(read_org_session(c.text).error().text(), c.error) << c.text;
}

TEST_F(RecordsTest, SyncDeviceRoundTripsAnyToken) {
    // The token holds a quote, a backslash and a non-ASCII character: the first two are escaped in
    // the stored text, the third stays as it is.
    const Linked linked{"https://sync.example", "dev-1", "t\"o\\k€n", "Профиль", "Ноутбук"};
    ASSERT_TRUE(save_sync_device(vault, linked).ok());
    EXPECT_EQ(vault.get_text(kSyncDeviceKey)->value_or(""),
              R"({"serverUrl":"https://sync.example","deviceId":"dev-1","token":"t\"o\\k€n","profile":"Профиль","deviceName":"Ноутбук"})");
    auto back = load_sync_device(*std::make_unique<Vault>(store));
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(**back, linked);

    // Written past the typed function, which takes a whole record, to store one lacking the
    // profile.
    ASSERT_TRUE(vault.put_text(kSyncDeviceKey, R"({"deviceName":"n","token":"t","x":1,"deviceId":"d","serverUrl":"s"})").ok());
    EXPECT_EQ(load_sync_device(vault).error().text(), "json: missing field `profile` at line 1 column 67");
    // The entry stored at this point cannot be read as a record, and removing it still succeeds.
    ASSERT_TRUE(remove_sync_device(vault).ok());
    EXPECT_FALSE(*load_sync_device(vault));
}

}  // namespace
}  // namespace vrk::secrets
