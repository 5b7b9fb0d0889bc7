/* The OpenSSL stubs (x86-64). The linker sends every call of a listed OpenSSL function SYM to
   __wrap_SYM (--wrap=SYM, cmake/OpenSslOnDemand.cmake), a stub made here from each line of
   openssl_symbols.txt. A stub jumps through a slot of its own. A slot starts empty: the first
   call through it goes to the binder, where the loader (openssl_loader.cpp) loads the library,
   looks the function up and fills the slot, and the binder goes on into the function.

   The binder hands the loader the stub's record (read-only, untouched until then):
     4 bytes   the slot's distance from the record
     1 byte    the library: 0 libcrypto, 1 libssl
     the function's name, ended by a NUL
   The slot (zeroed memory, 8 bytes) holds the function's address once bound. Each stub, record
   and slot has a section of its own, so the link drops those of a function the binary does not
   call, and a process touches the pages of those it calls only. */
#ifdef __CET__
#include <cet.h> /* marks the object as IBT/SHSTK-compatible, as the compiled code is */
#endif

  .section .note.GNU-stack,"",@progbits

/* The common binder, entered by a jump from an unbound stub with its record's address in %r11
   and the caller's arguments untouched: it saves every argument register (the six integer
   ones, %rax for the vector count of a variadic call, %r10, %xmm0-%xmm7), lets the loader
   fill the slot, restores them and jumps to the function, which returns straight to the
   caller. The stack arguments stay where the caller put them. */
  .text
  .globl vokt_openssl_bind
  .hidden vokt_openssl_bind
  .type vokt_openssl_bind, @function
  .p2align 4
vokt_openssl_bind:
  endbr64
  pushq %rbp
  movq %rsp, %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  pushq %r10
  subq $128, %rsp /* 16-byte aligned here: the return address, %rbp and eight pushes */
  movdqa %xmm0, 0(%rsp)
  movdqa %xmm1, 16(%rsp)
  movdqa %xmm2, 32(%rsp)
  movdqa %xmm3, 48(%rsp)
  movdqa %xmm4, 64(%rsp)
  movdqa %xmm5, 80(%rsp)
  movdqa %xmm6, 96(%rsp)
  movdqa %xmm7, 112(%rsp)
  movq %r11, %rdi
  call vokt_openssl_resolve /* the function's address; never returns without one */
  movq %rax, %r11
  movdqa 0(%rsp), %xmm0
  movdqa 16(%rsp), %xmm1
  movdqa 32(%rsp), %xmm2
  movdqa 48(%rsp), %xmm3
  movdqa 64(%rsp), %xmm4
  movdqa 80(%rsp), %xmm5
  movdqa 96(%rsp), %xmm6
  movdqa 112(%rsp), %xmm7
  addq $128, %rsp
  popq %r10
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %rbp
  jmpq *%r11
  .size vokt_openssl_bind, .-vokt_openssl_bind

/* The stub of function `name` of library number `library`, its slot and its record. Bound: one
   indirect jump. Unbound: the record's address to the binder. */
  .macro vokt_openssl_stub name:req, library:req
  .section .text.__wrap_\name,"ax",@progbits
  .globl __wrap_\name
  .hidden __wrap_\name
  .type __wrap_\name, @function
  .p2align 4
__wrap_\name:
  endbr64
  movq .Lslot_\name(%rip), %r11
  testq %r11, %r11
  jz 1f
  jmpq *%r11
1:
  leaq .Lrecord_\name(%rip), %r11
  jmp vokt_openssl_bind
  .size __wrap_\name, .-__wrap_\name

  .section .bss.vokt_openssl.\name,"aw",@nobits
  .p2align 3
.Lslot_\name:
  .zero 8

  .section .rodata.vokt_openssl.\name,"a",@progbits
  .p2align 2
.Lrecord_\name:
  .long .Lslot_\name - .
  .byte \library
  .asciz "\name"
  .endm

/* The list's lines, `crypto NAME` and `ssl NAME`. The preprocessor reads it in (its `//`
   comments end there), so the object's dependencies and its cached copies follow the list. */
  .macro crypto name:req
  vokt_openssl_stub \name, 0
  .endm
  .macro ssl name:req
  vokt_openssl_stub \name, 1
  .endm

#include "openssl_symbols.txt"
