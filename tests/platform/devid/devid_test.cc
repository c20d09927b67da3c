// The device-id libraries, loaded from the stage as the client loads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/devid/dfp_callback.h"
#include "platform/os/dll_module.h"
#include "tests/platform/os/os_test_util.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using os_test::ScopedEnvVar;
using os_test::Wide;
using GetClientIdFunction = int (*)(wchar_t*, uint8_t*);
using GetDfpFunction = int (*)(IDfpCallback*);

// The most time any wait for an asynchronous fingerprint may take, so a lost delivery fails the
// test instead of hanging it.
constexpr auto kDeliveryTimeout = std::chrono::seconds(10);

// Known answers: sha256("tagora-client-id:" + id) and sha256("dexfin-fingerprint:" + id).
struct KnownMachine {
  // The first file ends in a newline and the second does not, so both forms must give the same
  // kind of answer.
  const char* file_content;
  const wchar_t* client_id;
  const wchar_t* fingerprint;
};
constexpr KnownMachine kMachines[] = {
    {"0123456789abcdef0123456789abcdef\n", L"5607b42592d02bd7e248966f36d5fa96",
     L"8ae11de3a44d71ec3e6dfbc58bb4838fd367a548c921c107486e009ef61b278c"},
    {"fedcba9876543210fedcba9876543210", L"be66a341475b2cf8e0ff3daf3d632f13",
     L"b8df56bae77aa61edd08ecdc58274580b0165fade20bec7d6350337bdfcf1849"},
};

fs::path StagedLibrary(const char* name) { return zl::test::StageDir() / "bin" / name; }

// Keeps the thread that ran OnDfp, so a test can check that delivery comes from a thread other
// than the requester's.
struct Delivery {
  std::wstring fingerprint;
  std::thread::id thread;
};

// Deletes itself in OnDfp, as the client's callback does.
class RecordingCallback final : public IDfpCallback {
 public:
  explicit RecordingCallback(std::promise<Delivery> promise) : promise_(std::move(promise)) {}

  void OnDfp(const wchar_t* fingerprint) override {
    // A null fingerprint is stored as "(null)", which fails the comparison instead of building a
    // wstring from null. The value is set before delete this because promise_ dies with the
    // object.
    promise_.set_value({fingerprint ? fingerprint : L"(null)", std::this_thread::get_id()});
    delete this;
  }

 private:
  std::promise<Delivery> promise_;
};

// A request the library must refuse: it stays with the caller and is never called.
class RefusedCallback final : public IDfpCallback {
 public:
  void OnDfp(const wchar_t*) override { called = true; }
  bool called = false;
};

class DevidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops SetUp, so no test body runs with a null function pointer.
    ASSERT_TRUE(tagora_.Load(Wide(StagedLibrary("libTagora.so")))) << tagora_.last_error();
    ASSERT_TRUE(dexfin_.Load(Wide(StagedLibrary("libDexfin.so")))) << dexfin_.last_error();
    get_client_id_ = tagora_.GetFunctionAs<GetClientIdFunction>("GetClientID");
    get_dfp_ = dexfin_.GetFunctionAs<GetDfpFunction>("get_dfp");
    ASSERT_NE(get_client_id_, nullptr);
    ASSERT_NE(get_dfp_, nullptr);
  }

  void UseMachineId(const std::string& content) {
    zl::test::WriteTextFile(machine_id_file_, content);
  }

  std::pair<int, std::wstring> ClientId() const {
    wchar_t buffer[128];
    // The '#' fill means an empty answer only compares equal if the library wrote a terminator at
    // the start of the buffer.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Null is passed for the flag; the first test shows a flag pointer is allowed but never
    // written.
    const int result = get_client_id_(buffer, nullptr);
    return {result, buffer};
  }

  // Starts a request; the future is empty when the library refused it.
  std::optional<std::future<Delivery>> RequestFingerprint(GetDfpFunction get_dfp) {
    std::promise<Delivery> promise;
    std::future<Delivery> future = promise.get_future();
    auto callback = std::make_unique<RecordingCallback>(std::move(promise));
    // On refusal the unique_ptr still owns the callback and frees it on return, so the future is
    // never satisfied.
    if (!get_dfp(callback.get())) return std::nullopt;
    callback.release();  // The library owns the request until OnDfp, which frees it.
    return future;
  }

  // The three members are initialised in declaration order: the file path needs temp_, and the
  // variable needs the path. Their order must stay.
  zl::test::TempDir temp_;
  fs::path machine_id_file_ = temp_.path() / "machine-id";
  ScopedEnvVar machine_id_override_{"DEVID_MACHINE_ID_FILE", machine_id_file_.string()};
  os::DllModule tagora_;
  os::DllModule dexfin_;
  GetClientIdFunction get_client_id_ = nullptr;
  GetDfpFunction get_dfp_ = nullptr;
};

TEST_F(DevidTest, ClientIdIsAStableSaltedHashOfTheMachineId) {
  for (const KnownMachine& machine : kMachines) {
    SCOPED_TRACE(machine.file_content);
    UseMachineId(machine.file_content);
    // Each id is asked for twice to show that repeated calls give the same answer.
    EXPECT_EQ(ClientId(), std::make_pair(1, std::wstring(machine.client_id)));
    EXPECT_EQ(ClientId(), std::make_pair(1, std::wstring(machine.client_id))) << "stable";
  }
  uint8_t flag = 0xAB;
  wchar_t buffer[128] = {};
  EXPECT_EQ(get_client_id_(buffer, &flag), 1);
  EXPECT_EQ(flag, 0xAB) << "the flag is not written";
}

TEST_F(DevidTest, NoMachineIdGivesNoClientId) {
  // An empty file and a whitespace-only file both give result 0 and an empty id.
  for (const char* content : {"", " \n\n"}) {
    UseMachineId(content);
    EXPECT_EQ(ClientId(), std::make_pair(0, std::wstring()));
  }
  fs::remove(machine_id_file_);
  EXPECT_EQ(ClientId(), std::make_pair(0, std::wstring())) << "no fallback past the override";
}

TEST_F(DevidTest, TheSystemMachineIdIsUsedWithoutOverride) {
  // std::nullopt removes the variable for this test, so the libraries read the system files.
  const ScopedEnvVar no_override("DEVID_MACHINE_ID_FILE", std::nullopt);
  std::error_code error;
  // A size of 1 is only a newline, so more than 1 byte is needed to count as an id. The error_code
  // keeps a missing file from throwing.
  const bool readable = fs::file_size("/etc/machine-id", error) > 1 ||
                        fs::file_size("/var/lib/dbus/machine-id", error) > 1;
  if (!readable) GTEST_SKIP() << "this machine has no machine id";
  const auto [result, id] = ClientId();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
}

TEST_F(DevidTest, FingerprintArrivesLaterOnAnotherThread) {
  for (const KnownMachine& machine : kMachines) {
    SCOPED_TRACE(machine.file_content);
    UseMachineId(machine.file_content);
    auto future = RequestFingerprint(get_dfp_);
    ASSERT_TRUE(future);
    ASSERT_EQ(future->wait_for(kDeliveryTimeout), std::future_status::ready);
    const Delivery delivery = future->get();
    EXPECT_EQ(delivery.fingerprint, machine.fingerprint);
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
    // The first 32 characters of the fingerprint must differ from the client id, which shows the
    // two hashes use different salts.
    EXPECT_NE(delivery.fingerprint.substr(0, 32), machine.client_id);
  }
}

TEST_F(DevidTest, EveryRequestIsAnswered) {
  UseMachineId("0123456789abcdef0123456789abcdef");
  std::vector<std::future<Delivery>> futures;
  // Five requests are outstanding at the same time, and each must get its own answer.
  for (int i = 0; i < 5; ++i) {
    auto future = RequestFingerprint(get_dfp_);
    ASSERT_TRUE(future);
    futures.push_back(std::move(*future));
  }
  for (auto& future : futures) {
    ASSERT_EQ(future.wait_for(kDeliveryTimeout), std::future_status::ready);
    EXPECT_EQ(future.get().fingerprint, kMachines[0].fingerprint);
  }
}

TEST_F(DevidTest, RefusedRequestsStayWithTheCaller) {
  // A null callback is refused. So is a real one once the id file is gone.
  EXPECT_EQ(get_dfp_(nullptr), 0);
  fs::remove(machine_id_file_);
  RefusedCallback callback;
  EXPECT_EQ(get_dfp_(&callback), 0);
  dexfin_.Free();  // Joins the library's worker, if it ever started.
  EXPECT_FALSE(callback.called);
}

TEST_F(DevidTest, UnloadingRightAfterARequestIsSafe) {
  UseMachineId("0123456789abcdef0123456789abcdef");
  const std::string path = StagedLibrary("libDexfin.so").string();
  dexfin_.Free();
  // Twenty rounds of load, request and unload. dlopen with RTLD_NOLOAD returns null only when the
  // library is no longer mapped.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    os::DllModule library;
    ASSERT_TRUE(library.Load(Wide(path)));
    auto future = RequestFingerprint(library.GetFunctionAs<GetDfpFunction>("get_dfp"));
    ASSERT_TRUE(future);
    library.Free();
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "really unloaded";
    // Unloading answered the pending request before the worker was joined.
    ASSERT_EQ(future->wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(future->get().fingerprint, kMachines[0].fingerprint);
  }
}

}  // namespace
