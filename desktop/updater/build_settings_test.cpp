/*
 * Checks which environment variables ProgramOptions heeds for the installed program and for the
 * test program.
 */
#include "desktop/updater/build_settings.h"

#include <gtest/gtest.h>

#include "base/scoped_env.h"

namespace vantle::desktop::updater {
namespace {

TEST(BuildSettingsTest, OnlyTheTestProgramTakesAKeyFromTheEnvironment) {
  base::ScopedEnv url("VANTLE_UPDATE_URL", "https://127.0.0.1:1/latest.json");
  base::ScopedEnv key("VANTLE_E2E_UPDATE_KEY", "dGVzdCBrZXk=");
  base::ScopedEnv ca("VANTLE_E2E_UPDATE_CA", "/tmp/ca.pem");

  // All three variables are set, yet only the address may change here; the key and certificate
  // file must stay as built.
  Options program = ProgramOptions("/opt/vantle/vantle", false);
  EXPECT_EQ(program.manifest_url, "https://127.0.0.1:1/latest.json");
  EXPECT_EQ(program.public_key, BuiltPublicKey());
  EXPECT_EQ(program.ca_file, "");
  EXPECT_EQ(program.exe, "/opt/vantle/vantle");
  EXPECT_EQ(program.current_version, BuiltVersion());
  // The built-in version must parse as a Version, whatever the build sets it to.
  EXPECT_TRUE(Version::Parse(BuiltVersion()).has_value()) << BuiltVersion();

  Options test = ProgramOptions("/opt/vantle/vantle", true);
  EXPECT_EQ(test.public_key, "dGVzdCBrZXk=");
  EXPECT_EQ(test.ca_file, "/tmp/ca.pem");
}

TEST(BuildSettingsTest, WithoutAnOverrideTheBuiltInAddressHolds) {
  // An empty override counts as none.
  base::ScopedEnv url("VANTLE_UPDATE_URL", "");
  EXPECT_EQ(ProgramOptions("/x/vantle", false).manifest_url, BuiltManifestUrl());
}

}  // namespace
}  // namespace vantle::desktop::updater
