/* The peer of bench/profiles: the clean-up vokt makes of its profile list at start, done by a
 * plain C program over the same file, for the lists the benchmark writes.
 *
 *   bench_list_clean LIST
 *
 * Reads LIST whole (the form vokt writes: "currentConfigPath: P", "configList:" and one
 * "    - P" line per entry, paths plain), makes each entry absolute against the working
 * directory (a leading "./" dropped; the benchmark writes no other relative forms), keeps the
 * first entry of each path that exists (a hash set of the paths seen, one stat per path), clears
 * a current path that does not exist, and writes the list back when that changed it: a temporary
 * file beside it, synced, renamed over it, the directory synced. Exits 1 on any failure.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char* what) {
  fprintf(stderr, "bench_list_clean: %s: %s\n", what, strerror(errno));
  exit(1);
}

struct buf {
  char* p;
  size_t n, cap;
};

static void put(struct buf* b, const char* s, size_t n) {
  if (b->n + n > b->cap) {
    b->cap = (b->n + n) * 2;
    b->p = realloc(b->p, b->cap);
    if (b->p == NULL) die("realloc");
  }
  memcpy(b->p + b->n, s, n);
  b->n += n;
}

static char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) die(path);
  struct stat st;
  if (fstat(fd, &st) != 0) die(path);
  char* p = malloc((size_t)st.st_size + 1);
  size_t n = 0;
  for (;;) {
    ssize_t r = read(fd, p + n, (size_t)st.st_size + 1 - n);
    if (r < 0) die(path);
    if (r == 0) break;
    n += (size_t)r;
    if (n == (size_t)st.st_size + 1) break;
  }
  close(fd);
  *size = n;
  return p;
}

/* The absolute form of a path in out (with its length); the working directory is cwd. */
static size_t absolute(const char* cwd, size_t cwd_len, const char* s, size_t n, struct buf* out) {
  out->n = 0;
  if (n > 0 && s[0] == '/') {
    put(out, s, n);
  } else {
    if (n >= 2 && s[0] == '.' && s[1] == '/') s += 2, n -= 2;
    put(out, cwd, cwd_len);
    put(out, "/", 1);
    put(out, s, n);
  }
  put(out, "", 1);
  return out->n - 1;
}

/* An open-addressing set of strings: FNV-1a, linear probing. */
struct set {
  char** keys;
  size_t* lens;
  size_t mask;
};

static uint64_t hash(const char* s, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)s[i]) * 1099511628211ULL;
  return h;
}

/* Adds s unless it is there; returns whether it was added. */
static int set_add(struct set* t, const char* s, size_t n) {
  for (size_t i = hash(s, n) & t->mask;; i = (i + 1) & t->mask) {
    if (t->keys[i] == NULL) {
      t->keys[i] = malloc(n + 1);
      memcpy(t->keys[i], s, n + 1);
      t->lens[i] = n;
      return 1;
    }
    if (t->lens[i] == n && memcmp(t->keys[i], s, n) == 0) return 0;
  }
}

static int exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench_list_clean LIST\n");
    return 2;
  }
  const char* list = argv[1];
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == NULL) die("getcwd");
  const size_t cwd_len = strlen(cwd);

  size_t size;
  char* text = read_all(list, &size);
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
  size_t cap = 16;
  while (cap < 2 * lines) cap *= 2;
  struct set seen = {calloc(cap, sizeof(char*)), calloc(cap, sizeof(size_t)), cap - 1};

  struct buf out = {0}, path = {0};
  put(&out, "currentConfigPath: ", 19);
  size_t entries = 0;
  const char* current = NULL;
  size_t current_len = 0;
  struct buf body = {0};
  for (size_t i = 0; i < size;) {
    const char* line = text + i;
    const char* end = memchr(line, '\n', size - i);
    size_t n = end ? (size_t)(end - line) : size - i;
    i += n + 1;
    if (n > 19 && memcmp(line, "currentConfigPath: ", 19) == 0) {
      current = line + 19;
      current_len = n - 19;
    } else if (n > 6 && memcmp(line, "    - ", 6) == 0) {
      size_t len = absolute(cwd, cwd_len, line + 6, n - 6, &path);
      if (!set_add(&seen, path.p, len) || !exists(path.p)) continue;
      put(&body, "    - ", 6);
      put(&body, path.p, len);
      put(&body, "\n", 1);
      ++entries;
    }
  }
  if (current != NULL && !(current_len == 2 && memcmp(current, "\"\"", 2) == 0)) {
    size_t len = absolute(cwd, cwd_len, current, current_len, &path);
    if (exists(path.p)) {
      put(&out, path.p, len);
    } else {
      put(&out, "\"\"", 2);
    }
  } else {
    put(&out, "\"\"", 2);
  }
  put(&out, entries ? "\nconfigList:\n" : "\nconfigList: []\n", entries ? 13 : 16);
  put(&out, body.p ? body.p : "", body.n);
  if (out.n == size && memcmp(out.p, text, size) == 0) return 0;

  char tmp[4200];
  snprintf(tmp, sizeof tmp, "%s.tmp-XXXXXX", list);
  int fd = mkstemp(tmp);
  if (fd < 0) die(tmp);
  for (size_t done = 0; done < out.n;) {
    ssize_t w = write(fd, out.p + done, out.n - done);
    if (w < 0) die(tmp);
    done += (size_t)w;
  }
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0 || close(fd) != 0) die(tmp);
  if (rename(tmp, list) != 0) die(list);
  char dir[4200];
  snprintf(dir, sizeof dir, "%s", list);
  char* slash = strrchr(dir, '/');
  if (slash != NULL) *slash = '\0';
  int dfd = open(slash != NULL ? dir : ".", O_RDONLY | O_DIRECTORY);
  if (dfd < 0 || fsync(dfd) != 0) die(dir);
  close(dfd);
  return 0;
}
