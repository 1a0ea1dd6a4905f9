// util_consumer reg-write KEY NAME TEXT   reg_open("wHKCU") + reg_write_string
// util_consumer cfg NAME KEY TEXT         cfg_open(NAME, "w"), one string, cfg_close
// util_consumer tree ROOT                 dir_tree_get(ROOT): each file as DIR|NAME
#include <cstdio>
#include <cstring>

#include "util/config_store.h"
#include "util/dir_tree.h"
#include "util/growable_array.h"

// Exit codes: 1 for bad usage, 2 when the key, store or tree cannot be opened, 3 when a write or
// close fails.
int main(int argc, char** argv) {
  // Five arguments are the program name, the command and its three operands.
  if (argc == 5 && std::strcmp(argv[1], "reg-write") == 0) {
    vormap::reg_key* key = vormap::reg_open("wHKCU", argv[2]);
    if (key == nullptr) return 2;
    const int ok = vormap::reg_write_string(key, argv[3], argv[4]);
    // The key is closed whether or not the write succeeded; the result is reported afterwards.
    vormap::reg_close(key);
    return ok ? 0 : 3;
  }
  if (argc == 5 && std::strcmp(argv[1], "cfg") == 0) {
    vormap::cfg* store = vormap::cfg_open(argv[2], "w");
    if (store == nullptr) return 2;
    vormap::cfg_set_string(store, argv[3], argv[4]);
    // The close decides the exit code, so a store that fails to save on close exits with 3.
    return vormap::cfg_close(store) ? 0 : 3;
  }
  if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
    vormap::dir_tree* tree = vormap::dir_tree_get(argv[2]);
    if (tree == nullptr) return 2;
    for (int32_t k = 0; k < vormap::array_count(tree->files); ++k)
      std::printf("%s|%s\n", tree->dirs[tree->files[k].dir_index].path, tree->files[k].name);
    vormap::dir_tree_free(tree);
    return 0;
  }
  std::fputs("usage: util_consumer reg-write KEY NAME TEXT | cfg NAME KEY TEXT | tree ROOT\n", stderr);
  return 1;
}
