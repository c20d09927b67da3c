/*
 * Creates an account for `uid` on the simulator by sending an empty JSON object to its per-account
 * URL. It takes the auth cookie from the answer's `data` object and writes a session file holding
 * that uid and cookie under `data_home`. A client later started with that data home then finds a
 * remembered session.
 */
#include "tests/host/signed_in_client.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "platform/netvane/netvane.h"
#include "tests/support/test_environment.h"

namespace fs = std::filesystem;

namespace zl::test {

void RememberNewSession(SimulatorProcess& sim, const std::string& uid, const fs::path& data_home) {
  // The simulator's CA file is handed to the factory before the sync client is taken, so the
  // request to the simulator's URL can be verified.
  nvane::GetNetvaneFactory()->SetCaFile(sim.ca_file());
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(sim.Url("/sim/accounts/" + uid), {}));
  task->SetBody("{}");
  task->SetHeaders({{"Content-Type", "application/json"}});
  ASSERT_TRUE(client->Send(task.get()));
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  ASSERT_NE(reader, nullptr);
  Json::Value answer;
  // The parse result is ignored: unparsable text leaves `answer` null, the cookie comes out empty
  // and the next assertion fails.
  Json::Reader().parse(reader->GetString(), answer);
  const std::string cookie = answer["data"]["authcookie"].asString();
  ASSERT_FALSE(cookie.empty());
  Json::Value session(Json::objectValue);
  session["userId"] = uid;
  session["authCookie"] = cookie;
  session["nickName"] = "Nick";
  session["userName"] = "name";
  WriteTextFile(data_home / "IKAVO Video/Zelvio/lastSession.json", session.toStyledString());
}

}  // namespace zl::test
