#include "generate/orchestrator.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/pending.h"

namespace vantle::generate {
namespace {

TEST(OrchestratorTest, UseSwapsTheWholeSelection) {
  config::Config cfg;
  cfg.ImageProvider = "gemini";
  cfg.SVGProvider = "recraft";
  providers::Clients first;
  first.GeminiKey = "g1";
  auto o = New(cfg, first, base::Logger::Discard());
  auto before = o->Current();
  EXPECT_EQ(before->imageProvider, "gemini");
  EXPECT_EQ(before->svgProvider, "recraft");
  EXPECT_EQ(o->Clients().GeminiKey, "g1");

  providers::Clients second;
  second.OpenAIKey = "o2";
  o->Use(second, "openai", "");
  EXPECT_EQ(o->Clients().GeminiKey, "");
  EXPECT_EQ(o->Clients().OpenAIKey, "o2");
  EXPECT_EQ(o->Current()->imageProvider, "openai");
  // A reader holding the old selection keeps it whole.
  EXPECT_EQ(before->clients.GeminiKey, "g1");
  EXPECT_EQ(before->imageProvider, "gemini");
}

TEST(OrchestratorTest, CancelActorEndsOnlyThatActorsPendingRecords) {
  doc::testing::Home home;
  auto m = doc::NewManager(home.cfg);
  auto d = m->Open(home.dir / "Gen.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  doc::PendingTable* table = doc::PendingsOf(**d);
  ASSERT_NE(table, nullptr);
  const auto a1 = table->StartPendingBy("agent-a", "ai", "cat", "n1");
  const auto a2 = table->StartPendingBy("agent-a", "ai", "dog", "n2");
  const auto b1 = table->StartPendingBy("agent-b", "ai", "fox", "n3");
  ASSERT_TRUE(table->CancelGeneration(a2.ID));  // already ended: not counted again

  auto o = New(home.cfg, {}, base::Logger::Discard());
  EXPECT_EQ(o->CancelActor(**d, "agent-c"), 0u);
  EXPECT_EQ(table->PendingStatus(b1.ID), "pending") << "an actor with nothing pending cancels nothing";
  EXPECT_EQ(o->CancelActor(**d, "agent-a"), 1u);
  EXPECT_EQ(table->PendingStatus(a1.ID), "cancelled");
  EXPECT_EQ(table->PendingStatus(b1.ID), "pending");
  m->Close();
}

}  // namespace
}  // namespace vantle::generate
