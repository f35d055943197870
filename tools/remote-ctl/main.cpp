// remote-ctl: drives the running Remote through its private control socket, with the same
// vocabulary as its window (semantic control ids, accessible names, actions).
//   remote-ctl tree | status | actions
//   remote-ctl press ID | set ID TEXT | set --stdin ID   (TEXT: the first line of standard
//   input, so a password typed into a login question never shows in a process list)
//   remote-ctl act RESOURCE ACTION [NAME=VALUE ...]   (VALUE is JSON when it parses, else text)
//   remote-ctl wait (--id ID | --name TEXT) [--timeout S]
// Exit status: 0 handled, 1 refused or not handled (the reason on stderr), 2 usage error (also
// for arguments that are not UTF-8), 3 no application of this user answers, or its answer
// cannot be taken (too late, too long, too deep).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/utf8.hpp"
#include "remote/control/control_socket_path.hpp"
#include "tools/remote-ctl/control_client.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The process exit statuses. The helpers below return them as they are, and main passes them on.
constexpr int handled = 0, refused = 1, usage_error = 2, no_application = 3;

constexpr const char* usage =
    "usage: remote-ctl tree | status | actions\n"
    "       remote-ctl press ID\n"
    "       remote-ctl set ID TEXT\n"
    "       remote-ctl set --stdin ID        (TEXT is the first line of standard input)\n"
    "       remote-ctl act RESOURCE ACTION [NAME=VALUE ...]\n"
    "       remote-ctl wait (--id ID | --name TEXT) [--timeout S]\n";

struct Outcome {
  int status = no_application;
  // Set exactly when the status is handled; callers check the status before they dereference it.
  std::optional<json> answer;
};

// Asks once; prints the reason for anything but a successful answer.
Outcome ask(remote::control::ControlClient& client, const json& request, std::chrono::milliseconds limit) {
  auto answer = client.ask(request, limit);
  if (!answer) {
    std::fprintf(stderr, "remote-ctl: %s\n", answer.error().c_str());
    return {no_application, std::nullopt};
  }
  // An answer without "ok" counts as a refusal.
  if (answer->value("ok", false) != true) {
    // A text, or the gateway's {"code", "message"}.
    const json& error = (*answer)["error"];
    // Anything but a text is shown as JSON; an answer without an error gives "null".
    std::string reason = error.is_string() ? error.get<std::string>() : error.dump();
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
      // With the code "busy" and the message "Try later" this reads "Try later (busy)"; without a
      // code, the word "refused" stands in the brackets.
      reason = error["message"].get<std::string>() + " (" + error.value("code", std::string("refused")) + ")";
    }
    std::fprintf(stderr, "remote-ctl: %s\n", reason.c_str());
    return {refused, std::nullopt};
  }
  // A missing result turns into JSON null, so the optional is still filled and print_result prints
  // "null".
  return {handled, (*answer)["result"]};
}

int print_result(const Outcome& outcome) {
  if (outcome.answer) {
    std::cout << outcome.answer->dump(2) << '\n';
  }
  return outcome.status;
}

// Serves both press and set: the same invoke request, with a text only for set. An empty text is
// still sent, and so differs from none.
int press(remote::control::ControlClient& client, const std::string& id, std::optional<std::string> text) {
  json request{{"request", "invoke"}, {"id", id}};
  if (text) {
    request["text"] = *text;
  }
  const Outcome outcome = ask(client, request, 10s);
  if (outcome.status != handled) {
    return outcome.status;
  }
  // The request can succeed while the control does nothing with it, so the result's own flag
  // decides between 0 and 1.
  if ((*outcome.answer).value("handled", false) != true) {
    std::fprintf(stderr, "remote-ctl: %s was not handled\n", id.c_str());
    return refused;
  }
  return handled;
}

// Searches depth first, the node itself before its children, and wants the whole text to be equal,
// not a part of it. The recursion goes no deeper than the nesting limit the client enforces before
// parsing.
bool holds(const json& node, const std::string& key, const std::string& wanted) {
  if (!node.is_object()) {
    return false;
  }
  if (const auto found = node.find(key); found != node.end() && found->is_string() && *found == wanted) {
    return true;
  }
  if (const auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (const json& child : *children) {
      if (holds(child, key, wanted)) {
        return true;
      }
    }
  }
  return false;
}

// Asks for a new tree about every 100 ms until one matches. A failed request ends the wait at once
// with its own status. The limit is looked at only between requests, and each of those may take up
// to 10 seconds of its own.
int wait_for(remote::control::ControlClient& client, const std::string& key, const std::string& wanted,
             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const Outcome tree = ask(client, json{{"request", "tree"}}, 10s);
    if (tree.status != handled) {
      return tree.status;
    }
    // Tested before the deadline, so a timeout of 0 still gets one look at the tree.
    if (holds(*tree.answer, key, wanted)) {
      return handled;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "remote-ctl: no %s \"%s\" appeared in time\n", key.c_str(), wanted.c_str());
      return refused;
    }
    std::this_thread::sleep_for(100ms);
  }
}

// Splits each pair at its first equals sign: "a=b=c" is the name "a" with the value "b=c". A pair
// without a sign or without a name voids the whole list, and a repeated name keeps its last value.
std::optional<json> arguments_of(const std::vector<std::string>& pairs) {
  // Explicitly an object, so that an action without pairs sends {} and not null.
  json arguments = json::object();
  for (const std::string& pair : pairs) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
      return std::nullopt;
    }
    const std::string value = pair.substr(equals + 1);
    // The value "22" becomes a number and "true" a boolean, while "box" does not parse and stays
    // text. To send 22 as text, the value itself must carry JSON quotes.
    json parsed = json::parse(value, nullptr, false);
    arguments[pair.substr(0, equals)] = parsed.is_discarded() ? json(value) : std::move(parsed);
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(usage, stderr);
    return usage_error;
  }
  // Requests are JSON, which carries UTF-8 text only.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!varn_base::utf8::is_valid(args[i])) {
      // Counted from 1, as a user would count the words after the program's name.
      std::fprintf(stderr, "remote-ctl: argument %zu is not UTF-8 text\n", i + 1);
      return usage_error;
    }
  }
  const std::string& command = args[0];
  const auto path = remote::control::control_socket_path();
  // Connects only when a command is about to run, so usage errors are reported without an
  // application. The client lives for the length of the body's call.
  const auto with_client = [&](auto&& body) -> int {
    if (!path) {
      std::fprintf(stderr, "remote-ctl: neither %s nor XDG_RUNTIME_DIR is set: no control socket to use\n",
                   remote::control::control_socket_variable);
      return no_application;
    }
    auto client = remote::control::ControlClient::connect(*path);
    if (!client) {
      std::fprintf(stderr, "remote-ctl: %s\n", client.error().c_str());
      return no_application;
    }
    return body(*client);
  };
  const auto simple = [&](const char* request) {
    return with_client([&](auto& client) { return print_result(ask(client, json{{"request", request}}, 10s)); });
  };

  if (args.size() == 1 && command == "tree") {
    return simple("tree");
  }
  if (args.size() == 1 && command == "status") {
    return simple("status");
  }
  // The command and the request differ in name here: "actions" asks for "catalogue".
  if (args.size() == 1 && command == "actions") {
    return simple("catalogue");
  }
  if (args.size() == 2 && command == "press") {
    return with_client([&](auto& client) { return press(client, args[1], std::nullopt); });
  }
  // Must come before the plain set below, which has the same number of arguments and would take
  // "--stdin" for the ID.
  if (args.size() == 3 && command == "set" && args[1] == "--stdin") {
    std::string line;
    // Input that ends at once gives an empty line, which is sent as an empty text. getline removes
    // the newline but not the carriage return of a CRLF ending, hence the step after it.
    std::getline(std::cin, line);
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    // The check on the arguments did not see this text.
    if (!varn_base::utf8::is_valid(line)) {
      std::fputs("remote-ctl: standard input is not UTF-8\n", stderr);
      return usage_error;
    }
    return with_client([&](auto& client) { return press(client, args[2], std::move(line)); });
  }
  if (args.size() == 3 && command == "set") {
    return with_client([&](auto& client) { return press(client, args[1], args[2]); });
  }
  if (args.size() >= 3 && command == "act") {
    // Takes what follows the command, resource and action. With exactly three arguments the range
    // is empty, which is valid.
    const auto arguments = arguments_of({args.begin() + 3, args.end()});
    if (!arguments) {
      std::fputs(usage, stderr);
      return usage_error;
    }
    const json request{{"request", "act"}, {"resource", args[1]}, {"action", args[2]}, {"arguments", *arguments}};
    // An operation (a connect) answers when it ends.
    return with_client([&](auto& client) { return print_result(ask(client, request, 180s)); });
  }
  // The command alone makes one, and each option adds a name and a value: one option gives 3, two
  // give 5.
  if (command == "wait" && (args.size() == 3 || args.size() == 5)) {
    std::optional<std::string> key;
    std::string wanted;
    double seconds = 10;
    // The options may come in either order. If both --id and --name are given, the later one
    // replaces the earlier.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      if (args[i] == "--id" || args[i] == "--name") {
        key = args[i] == "--id" ? "id" : "name";
        wanted = args[i + 1];
      } else if (args[i] == "--timeout") {
        const std::string& text = args[i + 1];
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The number must use up the whole text: "5s" stops at the "s" and is marked with -1,
        // which leads to the usage text below.
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) {
          seconds = -1;
        }
      } else {
        // An unknown option clears the key, even one already read, so the command ends as a usage
        // error.
        key.reset();
        break;
      }
    }
    // A timeout alone leaves no key and falls through to the usage text. So does "nan", for which
    // the comparison is false.
    if (key && seconds >= 0) {
      // Fractions of a second count: 2.5 becomes 2500 ms.
      const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
      return with_client([&](auto& client) { return wait_for(client, *key, wanted, limit); });
    }
  }
  // Reached when no command matched in both name and number of arguments, or when the options of
  // wait were unusable.
  std::fputs(usage, stderr);
  return usage_error;
}
