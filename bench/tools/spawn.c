/* Runs one command as a child and prints what the kernel accounted for it, on one line:
 *
 *   bench_spawn [-i IN] [-o OUT] [-e ERR] [-s DIR] -- COMMAND [ARG ...]
 *   wall_ns=... user_us=... sys_us=... maxrss_kb=... minflt=... majflt=... status=... nvcsw=... nivcsw=...
 *
 * The child's standard input, output and error are IN, OUT and ERR (default /dev/null, /dev/null
 * and the launcher's own). With -s, once the child has ended, every regular file in DIR and DIR
 * itself are synced (fsync) inside the timing, and the CPU that took is counted with the child's:
 * a command that does not make its output durable then pays what one that does pays. Linked statically and kept small: a child's peak resident size starts
 * from the pages of the process that forked it, so a large launcher would inflate small figures.
 * The figures cover the child and every descendant it waited for (CPU summed, peak the largest).
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int open_or_die(const char* path, int flags) {
  int fd = open(path, flags, 0644);
  if (fd < 0) {
    fprintf(stderr, "bench_spawn: %s: %s\n", path, strerror(errno));
    exit(127);
  }
  return fd;
}

static long long usec(struct timeval t) { return (long long)t.tv_sec * 1000000LL + t.tv_usec; }

/* fsync of every regular file in dir, then of dir. */
static void sync_dir(const char* dir) {
  int dfd = open_or_die(dir, O_RDONLY | O_DIRECTORY);
  DIR* d = fdopendir(dup(dfd));
  if (d == NULL) {
    perror("bench_spawn: opendir");
    exit(127);
  }
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (e->d_type != DT_REG) continue;
    int fd = openat(dfd, e->d_name, O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
      fprintf(stderr, "bench_spawn: sync %s/%s: %s\n", dir, e->d_name, strerror(errno));
      exit(127);
    }
    close(fd);
  }
  closedir(d);
  if (fsync(dfd) != 0) {
    fprintf(stderr, "bench_spawn: sync %s: %s\n", dir, strerror(errno));
    exit(127);
  }
  close(dfd);
}

int main(int argc, char** argv) {
  const char* in = "/dev/null";
  const char* out = "/dev/null";
  const char* err = NULL;
  const char* sync_path = NULL;
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (i + 1 >= argc) break;
    if (strcmp(argv[i], "-i") == 0) in = argv[++i];
    else if (strcmp(argv[i], "-o") == 0) out = argv[++i];
    else if (strcmp(argv[i], "-e") == 0) err = argv[++i];
    else if (strcmp(argv[i], "-s") == 0) sync_path = argv[++i];
    else break;
  }
  if (i >= argc) {
    fprintf(stderr, "usage: bench_spawn [-i IN] [-o OUT] [-e ERR] [-s DIR] -- COMMAND [ARG ...]\n");
    return 2;
  }
  int fin = open_or_die(in, O_RDONLY);
  int fout = open_or_die(out, O_WRONLY | O_CREAT | O_TRUNC);
  int ferr = err ? open_or_die(err, O_WRONLY | O_CREAT | O_TRUNC) : -1;

  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) {
    perror("bench_spawn: fork");
    return 127;
  }
  if (pid == 0) {
    dup2(fin, 0);
    dup2(fout, 1);
    if (ferr >= 0) dup2(ferr, 2);
    execvp(argv[i], argv + i);
    fprintf(stderr, "bench_spawn: %s: %s\n", argv[i], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      perror("bench_spawn: wait4");
      return 127;
    }
  }
  long long user = usec(ru.ru_utime), sys = usec(ru.ru_stime);
  if (sync_path != NULL) {
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    sync_dir(sync_path);
    getrusage(RUSAGE_SELF, &after);
    user += usec(after.ru_utime) - usec(before.ru_utime);
    sys += usec(after.ru_stime) - usec(before.ru_stime);
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  long long wall = (long long)(t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("wall_ns=%lld user_us=%lld sys_us=%lld maxrss_kb=%ld minflt=%ld majflt=%ld status=%d "
         "nvcsw=%ld nivcsw=%ld\n",
         wall, user, sys, ru.ru_maxrss, ru.ru_minflt, ru.ru_majflt, code, ru.ru_nvcsw, ru.ru_nivcsw);
  return 0;
}
