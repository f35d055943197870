// The in-memory list follows the shared document. At the first synchronisation a document that
// holds connections wins over the constructed list, and an empty one is seeded from it; after
// that any difference replaces the list wholesale.
#include "remote/app/list_model.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/doc/connection_document.hpp"

namespace remote::app {
namespace {

// The list page's cached order serves the repair, so the first frame after a synchronisation
// finds the order of a long list already computed.
void repair_selection_of(RemoteApp& app) {
  app.selected_connection =
      repaired_selection(app.list.order_cache, app.connections, app.search_text, app.selected_connection);
}

}  // namespace

void RemoteApp::synchronise(varn_doc::Document& document) {
  std::vector<doc::ConnectionProfile> loaded = doc::load_connections(document);
  if (!document_adopted) {
    document_adopted = true;
    request_redraw();
    if (!loaded.empty()) {
      connections = std::move(loaded);
      repair_selection_of(*this);
      return;
    }
    for (const doc::ConnectionProfile& profile : connections) {
      if (auto written = doc::upsert_connection(document, profile); !written) {
        log(LogLevel::Warning, "document", "could not save " + profile.id.to_string() + ": " + written.error());
      }
    }
    return;
  }
  if (loaded == connections) {
    return;
  }
  connections = std::move(loaded);
  repair_selection_of(*this);
  if (session_connection && find(*session_connection) == nullptr) {
    end_session();
  }
  request_redraw();
}

}  // namespace remote::app
