// The trees of the console (menus, departments and their label trees), built
// from a flat list in one way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace app::admin::service {

// How the items of a list become the nodes of a tree:
//   Key(item), Parent(item)   the item's key and its parent's key (0 on top)
//   Top(item), Child(item)    the node of a top-level item and of a child
//   Leaf(item)                true when the item gets no children
//   Children(node)            the node's list of children, to fill (asked
//                             of every node that is not a leaf)

// The top-level nodes are the items whose parent is 0, in list order; the
// children of a node are the items whose parent is its key, in list order,
// each with its own children (depth first). An item whose parent is not in
// the list is left out, with everything below it, so parents that loop are
// never walked. An item is placed at most once, which also keeps an item
// whose key is 0 (its own parent) from making the walk endless.
template <class Item, class Shape>
auto BuildTree(const std::vector<Item>& list, const Shape& shape) {
  using Node = decltype(shape.Top(list.front()));
  std::unordered_map<int64_t, std::vector<size_t>> children_of;
  for (size_t i = 0; i < list.size(); ++i) children_of[shape.Parent(list[i])].push_back(i);
  std::vector<bool> placed(list.size(), false);

  // The items under `parent` into `nodes`, each with its own sub-tree.
  auto place = [&](auto& self, int64_t parent, std::vector<Node>& nodes, bool top) -> void {
    auto found = children_of.find(parent);
    if (found == children_of.end()) return;
    for (size_t i : found->second) {
      if (placed[i]) continue;
      placed[i] = true;
      const Item& item = list[i];
      Node node = top ? shape.Top(item) : shape.Child(item);
      if (!shape.Leaf(item)) self(self, shape.Key(item), shape.Children(node), false);
      nodes.push_back(std::move(node));
    }
  };
  std::vector<Node> tree;
  place(place, 0, tree, true);
  return tree;
}

}  // namespace app::admin::service
