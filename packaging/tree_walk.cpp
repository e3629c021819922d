// Which commands the page documents, in the order help shows them.
#include "cli/help.h"
#include "cli/listing.h"
#include "packaging/man_page.h"

namespace manpage {

namespace {

void Walk(cli::Command& cmd, const std::string& commandLine, std::vector<DocumentedCommand>* out) {
  for (cli::Command* child : cli::ListedCommands(cmd)) {
    const std::string path = commandLine + " " + std::string(child->Name());
    out->push_back({path, cli::DescribeCommand(*child)});
    Walk(*child, path, out);
  }
}

}  // namespace

std::vector<DocumentedCommand> DocumentedCommands(cli::Command& root, std::string_view program) {
  std::vector<DocumentedCommand> out;
  Walk(root, std::string(program), &out);
  return out;
}

}  // namespace manpage
