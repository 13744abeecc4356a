// The provider relay: posts the front end's payload as JSON to the configured endpoint and
// answers with the HTTP status and the answer's body read as JSON. Any HTTP answer is a reply;
// only an exchange without an answer is a rejection. Nothing is kept between calls, and the
// bearer token appears in no reply and no message.
#include <algorithm>
#include <chrono>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"
#include "services/http_client.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

constexpr uint64_t kMinTimeLimitMs = 5000;
constexpr uint64_t kMaxTimeLimitMs = 300000;

std::chrono::milliseconds time_limit(const std::optional<uint64_t>& timeout_ms) {
  const uint64_t limit = timeout_ms ? std::clamp(*timeout_ms, kMinTimeLimitMs, kMaxTimeLimitMs) : kMaxTimeLimitMs;
  return std::chrono::milliseconds(limit);
}

// Stands in for a body that could not be read whole or is not one JSON value.
nlohmann::json fallback_payload(const std::string& error) {
  return {{"ok", false}, {"message", "Provider-Antwort konnte nicht als JSON gelesen werden: " + error}};
}

nlohmann::json answer_payload(const HttpAnswer& answer) {
  if (!answer.body_error.empty()) return fallback_payload(answer.body_error);
  // The strict reader caps the nesting depth, so a deep answer becomes the fallback as well.
  auto parsed = read_json_document<nlohmann::json>(answer.body, [](JsonReader& reader) { return reader.read_any(); });
  if (!parsed) return fallback_payload(parsed.message());
  return std::move(parsed).value();
}

}  // namespace

Outcome<DesktopProviderResponse> post_desktop_provider_request(const DesktopProviderRequest& request) {
  const std::string_view url = trim_white_space(request.endpoint_url);
  if (url.empty()) return DesktopProviderResponse{false, 400, nullptr, "Provider-URL fehlt."};

  HttpPost post;
  post.url = std::string(url);
  post.time_limit = time_limit(request.timeout_ms);
  if (request.bearer_token) post.bearer_token = std::string(trim_white_space(*request.bearer_token));
  JsonWriter body;
  body.value(request.payload);
  post.json_body = body.take();

  auto result = send_json_post(post);
  if (const auto* failure = std::get_if<HttpFailure>(&result)) {
    if (failure->kind == HttpFailure::Kind::client_not_built)
      return Failure{"Provider-Client konnte nicht erstellt werden: " + failure->text};
    return Failure{"Provider konnte nicht erreicht werden: " + failure->text};
  }
  const HttpAnswer& answer = std::get<HttpAnswer>(result);
  DesktopProviderResponse response;
  response.status = answer.status;
  response.ok = answer.status >= 200 && answer.status <= 299;
  response.payload = answer_payload(answer);
  if (!response.ok) response.message = "Provider antwortete mit Status " + std::to_string(answer.status) + ".";
  return response;
}

}  // namespace tolmek
