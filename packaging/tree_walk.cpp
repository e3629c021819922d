// Which commands the page documents, in the order help shows them.
#include <algorithm>

#include "cli/listing.h"
#include "cli/sink.h"
#include "packaging/man_page.h"

namespace manpage {

namespace {

void Walk(cli::Command& cmd, std::vector<cli::Command*>* out) {
  std::vector<cli::Command*> children = cmd.Commands();
  std::sort(children.begin(), children.end(),
            [](const cli::Command* a, const cli::Command* b) { return a->Name() < b->Name(); });
  for (cli::Command* child : children) {
    if (!cli::IsListable(*child)) continue;
    out->push_back(child);
    Walk(*child, out);
  }
}

}  // namespace

void PrepareTree(cli::Command& root) {
  cli::StringSink out;
  cli::StringSink err;
  cli::Execute(root, {"--help"}, cli::IO{.out = &out, .err = &err});
}

std::vector<cli::Command*> DocumentedCommands(cli::Command& root) {
  std::vector<cli::Command*> out;
  Walk(root, &out);
  return out;
}

std::string InvocationPath(const cli::Command& cmd, std::string_view program) {
  std::vector<std::string_view> names;
  for (const cli::Command* c = &cmd; c->Parent() != nullptr; c = c->Parent()) {
    names.push_back(c->Name());
  }
  std::string path(program);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += ' ';
    path += *it;
  }
  return path;
}

}  // namespace manpage
