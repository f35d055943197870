#include "remote/app/pages/confirm/confirm_page.hpp"

#include "remote/app/remote_app.hpp"

namespace remote::app::pages::confirm {

void confirm(RemoteApp& /*app*/, varn_doc::Document& /*document*/) {}

void cancel(RemoteApp& app) {
  app.pending_confirmation.reset();
  app.notice = "Action cancelled. No connection or profile was changed.";
}

void paint(RemoteApp& /*app*/, const PaintContext& /*context*/) {}

std::optional<varn_ui::a11y::AccessNode> accessibility(const RemoteApp& /*app*/) { return std::nullopt; }

}  // namespace remote::app::pages::confirm
