// The form through the toolkit's headless driver: the semantic controls of a painted frame pick
// a device, refuse what the frame does not offer, and Save writes the profile to the document.
#include <gtest/gtest.h>

#include "platform/ui/testing/driver.hpp"
#include "remote/app/launch.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/doc/connection_document.hpp"

namespace remote::app {
namespace {

TEST(FormDriver, TheFramesControlsPickADeviceAndSaveItIntoTheDocument) {
  varn_ui::testing::Driver driver;
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  RemoteApp app({}, sample_devices(), AppServices{.now = driver.clock()});
  driver.attach(app, &document, remote_launch_spec().register_actions);
  app.activate(target::NewConnection{});
  driver.frame();

  ASSERT_NE(driver.tree().find("remote.auth:public-key"), nullptr);
  EXPECT_FALSE(driver.invoke("remote.auth:device-identity")) << "an SSH form offers no device identity";
  ASSERT_TRUE(driver.invoke("remote.kind:VNC"));
  driver.frame();
  EXPECT_FALSE(driver.invoke("remote.auth:public-key"));
  EXPECT_EQ(app.state().form.auth, doc::AuthMethod::Password);

  // The control table handles a device id whether or not the rows are painted: picking a device
  // makes the form a device form.
  EXPECT_TRUE(driver.invoke("remote.device:2"));
  EXPECT_EQ(app.state().form.kind, doc::ConnectionKind::Varn);
  EXPECT_EQ(app.state().form.host, sample_devices()[2].endpoint_id);
  ASSERT_TRUE(driver.invoke("remote.kind:Varn"));
  driver.frame();
  ASSERT_TRUE(driver.invoke("remote.device:2"));
  driver.frame();
  const auto* host = driver.tree().find("remote.field:host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->value, sample_devices()[2].endpoint_id);
  EXPECT_TRUE(host->bounds);

  ASSERT_TRUE(driver.invoke("remote.form.save"));
  driver.frame();
  EXPECT_EQ(app.state().page, Page(page::List{}));
  EXPECT_EQ(driver.tree().find("remote.form.save"), nullptr);
  const auto stored = doc::load_connections(document);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Living Room TV");
  EXPECT_EQ(stored[0].kind, doc::ConnectionKind::Varn);
  EXPECT_EQ(app.state().selected_connection, stored[0].id);
  EXPECT_EQ(app.state().connections, stored);
}

}  // namespace
}  // namespace remote::app
