// Bad trees and bad UpdatePaths fail cleanly, each for its own reason.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "mls/testing/verdict.h"
#include "path_merge.h"
#include "mls/treekem/reasons.h"
#include "test_members.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using mls::testing::meets;
using mls::testing::Verdict;
using testing::sign_leaf;
using testing::TestGroup;

// Leaf 0 adds m1 to m5 at leaves 1 to 5; commits from leaves 2 and 5 give parents along their
// paths keys and parent hashes, which chained_parent looks for.
TestGroup populated_group() {
  TestGroup group;
  group.add(0_leaf, {"m1", "m2", "m3", "m4", "m5"});
  group.commit(2_leaf);
  group.commit(5_leaf);
  // Two members join by a commit without a path: they stay unmerged at the
  // root, and their key_package leaves are in the tree.
  group.add_without_path({"m6", "m7"});
  return group;
}

// The first non-blank parent with a non-empty parent hash.
NodeIndex chained_parent(const PublicTree& tree) {
  // Parents sit at the odd node indices, so the scan steps by two from node 1.
  for (NodeIndex x{1}; x.value < tree.node_width(); x.value += 2) {
    if (tree.parent(x) && !tree.parent(x)->parent_hash.empty()) return x;
  }
  // Records the failure and returns node 1 so the function still yields a value.
  ADD_FAILURE() << "no chained parent";
  return 1_node;
}

// A parent listing unmerged leaves.
NodeIndex parent_with_unmerged(const PublicTree& tree) {
  for (NodeIndex x{1}; x.value < tree.node_width(); x.value += 2) {
    if (tree.parent(x) && !tree.parent(x)->unmerged_leaves.empty()) return x;
  }
  ADD_FAILURE() << "no unmerged leaves";
  return 1_node;
}

TEST(NegativeTrees, ValidationFailsForEachDefect) {
  const TestGroup group = populated_group();
  // The undamaged tree passes first, with now = 1000 inside every key_package lifetime, so each
  // case's failure comes from its own damage alone.
  ASSERT_TRUE(validate_tree(group.tree(), group.context(), 1000).ok());
  const Bytes& group_id = group.context().group_id;

  // Re-signs leaf `i` after `change`, so only the intended defect remains.
  auto edit_leaf = [&](PublicTree& tree, LeafIndex i, const std::function<void(LeafNode&)>& change) {
    LeafNode leaf = *tree.leaf(i);
    change(leaf);
    // The group id goes into the signature for every source except key_package, which is signed
    // with an empty one.
    sign_leaf(leaf, group.member(i).signature.private_key,
              leaf.leaf_node_source == LeafNodeSource::key_package ? BytesView{} : BytesView(group_id), i);
    ASSERT_TRUE(tree.set_leaf(i, leaf).ok());
  };
  auto edit_parent = [](PublicTree& tree, NodeIndex x, const std::function<void(ParentNode&)>& change) {
    // Parents carry no signature, so nothing is re-signed; a change shows up only through parent
    // hashes.
    ParentNode p = *tree.parent(x);
    change(p);
    ASSERT_TRUE(tree.set_parent(x, p).ok());
  };

  struct Case {
    std::string name;
    std::function<void(PublicTree&)> damage;
    Verdict reason;
  };
  const std::vector<Case> cases{
      {"tampered parent hash",
       [&](PublicTree& t) { edit_parent(t, chained_parent(t), [](ParentNode& p) { p.parent_hash[0] ^= 1; }); },
       TreeReason::parent_hash},
      {"parent key replaced",
       [&](PublicTree& t) {
         // A parent hash covers the parent's encryption key, so the child below no longer chains
         // to it and the tree fails on parent hash, not on keys.
         edit_parent(t, chained_parent(t),
                     [](ParentNode& p) { p.encryption_key = crypto::generate_hpke_key_pair()->public_key; });
       },
       TreeReason::parent_hash},
      {"bad leaf signature",
       [&](PublicTree& t) {
         // Not re-signed, unlike edit_leaf, so the broken signature is the defect.
         LeafNode leaf = *t.leaf(3_leaf);
         leaf.signature[0] ^= 1;
         ASSERT_TRUE(t.set_leaf(3_leaf, leaf).ok());
       },
       LeafReason::signature},
      {"duplicate encryption key",
       [&](PublicTree& t) {
         // This also breaks the parent hash; the expected duplicate_key shows key uniqueness is
         // checked before parent hashes.
         edit_parent(t, chained_parent(t), [&](ParentNode& p) { p.encryption_key = t.leaf(0_leaf)->encryption_key; });
       },
       TreeReason::duplicate_key},
      {"duplicate signature key",
       [&](PublicTree& t) {
         // Re-signed with leaf 2's own private key, which no longer fits the borrowed public key;
         // duplicate_key is still expected, as uniqueness is checked before leaf signatures.
         edit_leaf(t, 2_leaf, [&](LeafNode& l) { l.signature_key = t.leaf(1_leaf)->signature_key; });
       },
       TreeReason::duplicate_key},
      {"unmerged leaves out of order",
       [&](PublicTree& t) {
         // Appending the first entry again leaves the list not strictly increasing.
         edit_parent(t, parent_with_unmerged(t),
                     [](ParentNode& p) { p.unmerged_leaves.push_back(p.unmerged_leaves.front()); });
       },
       TreeReason::unmerged_order},
      {"unmerged leaf not below its node",
       [&](PublicTree& t) {
         // Leaf 1000 lies far outside this eight-leaf tree, so it cannot be below the node.
         edit_parent(t, chained_parent(t), [](ParentNode& p) { p.unmerged_leaves = {1000_leaf}; });
       },
       TreeReason::unmerged_misplaced},
      {"unmerged leaf missing in between",
       [&](PublicTree& t) {
         // Leaves 6 and 7 sit unmerged at the root; node 11 between them is blank.
         ASSERT_TRUE(t.blank(11_node));
         // A non-blank node with an empty unmerged list now sits between the root, which lists
         // leaves 6 and 7, and those leaves.
         ASSERT_TRUE(t.set_parent(11_node, ParentNode{crypto::generate_hpke_key_pair()->public_key, {}, {}}).ok());
       },
       TreeReason::unmerged_gap},
      {"group's cipher suite not supported",
       [&](PublicTree& t) { edit_leaf(t, 1_leaf, [](LeafNode& l) { l.capabilities.cipher_suites = {2}; }); },
       LeafReason::cipher_suite},
      {"credential type not supported by the others",
       [&](PublicTree& t) {
         edit_leaf(t, 1_leaf, [](LeafNode& l) {
           // Only the credential type matters here; the certificate bytes are arbitrary.
           l.credential = Credential{X509Credential{{Bytes{1, 2, 3}}}};
           // Leaf 1 lists both types itself, so only the other members' lists can fail.
           l.capabilities.credentials = {1, 2};
         });
       },
       // Found at the first leaf in tree order, which lacks the other's type.
       LeafReason::credential_in_use_unsupported},
      {"extension not listed",
       [&](PublicTree& t) { edit_leaf(t, 1_leaf, [](LeafNode& l) {
                              // An extension type that the leaf's capabilities do not list and
                              // that is not skipped as a default.
                              l.extensions.push_back(Extension{0x0a0a, {}});
                            }); },
       LeafReason::unlisted_extension},
      {"expired key package leaf",
       [&](PublicTree& t) { edit_leaf(t, 6_leaf, [](LeafNode& l) {
                              // Leaf 6 joined from a key package; its lifetime ends at 999, before
                              // now = 1000.
                              l.lifetime = {0, 999};
                            }); }, LeafReason::lifetime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so defects never pile up across cases.
    PublicTree tree = group.tree();
    c.damage(tree);
    EXPECT_TRUE(meets(validate_tree(tree, group.context(), 1000), c.reason));
  }
}

TEST(NegativeTrees, LargeTreeReportsTheFirstDefectInTreeOrder) {
  // Enough leaves that the signatures are checked on several threads.
  TestGroup group;
  std::vector<std::string> names;
  // Sixty-three joiners plus the creator make 64 leaves.
  for (int i = 1; i < 64; ++i) names.push_back("m" + std::to_string(i));
  group.add_without_path(names);
  ASSERT_TRUE(validate_tree(group.tree(), group.context(), 1000).ok());

  auto bad_signature = [](PublicTree& tree, LeafIndex i) {
    LeafNode leaf = *tree.leaf(i);
    leaf.signature[0] ^= 1;
    ASSERT_TRUE(tree.set_leaf(i, leaf).ok());
  };
  auto bad_suite = [&](PublicTree& tree, LeafIndex i) {
    LeafNode leaf = *tree.leaf(i);
    leaf.capabilities.cipher_suites = {2};
    // These leaves joined without a path, so they are key_package leaves and are signed with an
    // empty group id.
    sign_leaf(leaf, group.member(i).signature.private_key, {}, i);
    ASSERT_TRUE(tree.set_leaf(i, leaf).ok());
  };
  // Two defects of different kinds at leaves 9 and 50, swapped between rounds: the verdict must
  // follow leaf 9 each time, whichever check or thread finishes first.
  for (bool signature_first : {true, false}) {
    SCOPED_TRACE(signature_first);
    PublicTree tree = group.tree();
    if (signature_first) {
      bad_signature(tree, 9_leaf);
      bad_suite(tree, 50_leaf);
    } else {
      bad_suite(tree, 9_leaf);
      bad_signature(tree, 50_leaf);
    }
    EXPECT_TRUE(meets(validate_tree(tree, group.context(), 1000),
                      signature_first ? Verdict(LeafReason::signature) : Verdict(LeafReason::cipher_suite)));
  }
}

TEST(NegativeTrees, WorkAlongsideRunsOnceWhateverTheVerdict) {
  // Enough leaves that the signatures are checked on several threads.
  TestGroup group;
  std::vector<std::string> names;
  // Thirty-one joiners plus the creator make 32 leaves.
  for (int i = 1; i < 32; ++i) names.push_back("m" + std::to_string(i));
  group.add_without_path(names);

  struct Case {
    std::string name;
    std::function<void(PublicTree&)> damage;
    Verdict verdict;
  };
  const std::vector<Case> cases{
      {"valid tree", [](PublicTree&) {}, Verdict::accepted()},
      {"bad leaf signature",
       [](PublicTree& t) {
         LeafNode leaf = *t.leaf(3_leaf);
         leaf.signature[0] ^= 1;
         ASSERT_TRUE(t.set_leaf(3_leaf, leaf).ok());
       },
       LeafReason::signature},
      // Refused before any signature is checked.
      {"duplicate keys", [](PublicTree& t) { ASSERT_TRUE(t.set_leaf(2_leaf, *t.leaf(1_leaf)).ok()); },
       TreeReason::duplicate_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublicTree tree = group.tree();
    c.damage(tree);
    // Counters are atomic because the jobs run on worker threads.
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    const std::function<void()> jobs[] = {[&] { ++first; }, [&] { ++second; }};
    EXPECT_TRUE(meets(validate_tree(tree, group.context(), 1000, jobs), c.verdict));
    // Each job runs exactly once in every case: on acceptance, on a bad signature, and on a
    // refusal that comes before any signature is checked.
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 1);
  }
}

TEST(NegativePaths, ProcessingFailsForEachDefect) {
  TestGroup group = populated_group();
  const LeafIndex committer = 1_leaf;
  const LeafIndex receiver = 4_leaf;
  const Secret& signer = group.member(committer).signature.private_key;
  // The committer's path over the unchanged tree; every case below damages a copy of it.
  auto created = create_update_path(group.tree(), group.commit_input(committer));
  ASSERT_TRUE(created.ok());
  // The context the receiver expects after this commit; its group id also goes into the commit
  // leaf's signature.
  const GroupContext context = group.next_context();
  const Bytes& group_id = context.group_id;
  // Cases touch nodes[0], nodes[1] and back(), so the path needs at least two nodes.
  ASSERT_GE(created->path.nodes.size(), 2u);

  // A commit leaf is signed with the group id and the committer's leaf index.
  auto resign = [&](UpdatePath& p) { sign_leaf(p.leaf_node, signer, group_id, committer); };
  // What a dishonest committer would do after changing path keys: fix the
  // parent hashes, re-sign, and encrypt the real path secrets afresh under
  // the context of the tree it now claims.
  auto rebuild = [&](UpdatePath& p) {
    // The damaged keys are merged into a fresh copy of the tree to get the parent hash the leaf
    // must carry for them.
    PublicTree merged = group.tree();
    const auto steps = merged.filtered_path(committer);
    std::vector<Bytes> keys;
    for (const auto& n : p.nodes) keys.push_back(n.encryption_key);
    p.leaf_node.parent_hash = *merge_path_nodes(merged, committer, steps, keys);
    resign(p);
    ASSERT_TRUE(merged.set_leaf(committer, p.leaf_node).ok());
    GroupContext claimed = context;
    // The tree hash with the new leaf feeds the claimed context, which is then sealed into every
    // ciphertext.
    claimed.tree_hash = merged.tree_hash();
    const Bytes encoded = encode(claimed);
    // The real path secrets are sealed again, so a receiver decrypts fine and only the key it
    // derives differs from the claimed one.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      p.nodes[i].encrypted_path_secret.clear();
      // Each secret goes to every node in the resolution of its copath child in the pre-commit
      // tree, the receiver's node among them.
      for (NodeIndex x : group.tree().resolution(steps[i].copath_child)) {
        auto sealed = crypto::encrypt_with_label(*group.tree().encryption_key(x), "UpdatePathNode", encoded,
                                                 created->path_secrets[i].secret.view());
        p.nodes[i].encrypted_path_secret.push_back({sealed->kem_output, sealed->ciphertext});
      }
    }
  };

  struct Case {
    std::string name;
    std::function<void(UpdatePath&, LeafIndex& sender, GroupContext&)> damage;
    Verdict reason;
  };
  const std::vector<Case> cases{
      {"path node missing", [](UpdatePath& p, auto&, auto&) { p.nodes.pop_back(); }, PathReason::length},
      {"extra path node", [](UpdatePath& p, auto&, auto&) { p.nodes.push_back(p.nodes.back()); }, PathReason::length},
      {"ciphertext missing", [](UpdatePath& p, auto&, auto&) { p.nodes.front().encrypted_path_secret.pop_back(); },
       PathReason::ciphertext_count},
      {"extra ciphertext",
       [](UpdatePath& p, auto&, auto&) {
         // A duplicated ciphertext leaves the count one above the size of the copath child's
         // resolution.
         p.nodes.front().encrypted_path_secret.push_back(p.nodes.front().encrypted_path_secret.front());
       },
       PathReason::ciphertext_count},
      {"bad leaf signature", [](UpdatePath& p, auto&, auto&) { p.leaf_node.signature[5] ^= 1; }, LeafReason::signature},
      {"wrong leaf parent hash",
       [&](UpdatePath& p, auto&, auto&) {
         // Re-signed so the signature holds and the mismatch is found by the parent hash check.
         p.leaf_node.parent_hash[0] ^= 1;
         resign(p);
       },
       PathReason::leaf_parent_hash},
      {"leaf from an update",
       [&](UpdatePath& p, auto&, auto&) {
         // A path's leaf must have source commit; re-signing leaves the source as the only defect.
         p.leaf_node.leaf_node_source = LeafNodeSource::update;
         resign(p);
       },
       LeafReason::wrong_source},
      {"leaf key already in the tree",
       [&](UpdatePath& p, auto&, auto&) {
         // Leaf 3's current encryption key, already in the tree.
         p.leaf_node.encryption_key = group.tree().leaf(3_leaf)->encryption_key;
         resign(p);
       },
       LeafReason::encryption_key_in_tree},
      {"old leaf key kept",
       [&](UpdatePath& p, auto&, auto&) {
         // The committer's current key is still in the pre-commit tree, and the encryption key
         // lookup excludes no node.
         p.leaf_node.encryption_key = group.tree().leaf(committer)->encryption_key;
         resign(p);
       },
       LeafReason::encryption_key_in_tree},
      {"path repeats a key", [](UpdatePath& p, auto&, auto&) { p.nodes[1].encryption_key = p.nodes[0].encryption_key; },
       PathReason::repeated_key},
      {"path key that does not come from the path secret",
       [&](UpdatePath& p, auto&, auto&) {
         // Rebuilt so that length, parent hash, signature and ciphertexts all agree; only deriving
         // the key from the decrypted secret exposes the change.
         p.nodes.back().encryption_key = crypto::generate_hpke_key_pair()->public_key;
         rebuild(p);
       },
       PathReason::derived_key_mismatch},
      {"wrong group context", [](UpdatePath&, auto&, GroupContext& g) { g.epoch += 1; }, PathReason::undecryptable},
      {"wrong sender", [](UpdatePath&, LeafIndex& s, auto&) { s = 0_leaf; }, LeafReason::signature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdatePath path = created->path;
    LeafIndex sender = committer;
    GroupContext ctx = context;
    // Damage may change the sender or context given to the receiver as well as the path: a
    // different epoch changes the context the ciphertexts were sealed under, so decryption fails,
    // and sender 0 changes the leaf index the signature is checked with.
    c.damage(path, sender, ctx);
    auto received =
        process_update_path(group.tree(), path, ReceivePathInput{sender, receiver, group.keys(receiver), ctx, {}});
    EXPECT_TRUE(meets(received, c.reason));
  }
  // The undamaged path goes through, also when rebuilt as above.
  UpdatePath rebuilt = created->path;
  // An undamaged path must still pass after rebuild, so rebuild itself adds no defect the cases
  // above would catch.
  rebuild(rebuilt);
  EXPECT_TRUE(process_update_path(group.tree(), rebuilt,
                                  ReceivePathInput{committer, receiver, group.keys(receiver), context, {}})
                  .ok());
  EXPECT_TRUE(process_update_path(group.tree(), created->path,
                                  ReceivePathInput{committer, receiver, group.keys(receiver), context, {}})
                  .ok());
  // Nor can the sender or a blank leaf process it.
  EXPECT_TRUE(meets(process_update_path(group.tree(), created->path,
                                        ReceivePathInput{committer, committer, group.keys(receiver), context, {}}),
                    PathReason::receiver));
  EXPECT_TRUE(meets(process_update_path(group.tree(), created->path,
                                        ReceivePathInput{committer, 9_leaf, group.keys(receiver), context, {}}),
                    PathReason::receiver));
}

}  // namespace
}  // namespace mls::treekem
