// What the code of others inside our shipped binaries asks of us, by the
// Debian package it comes from. cmake/third-party-notices.mjs lists what
// each shipped binary takes from which package (objects and archive
// members linked in, headers compiled in, libraries it loads) and holds it
// against this table: a package the table does not name stops the release
// build, and so does a library's headers in a binary that does not load
// the library.
//
// A package is one of:
// - { notice: NAME }: its code goes into the binary, and the notice NAME
//   below goes with every package that carries that binary;
// - { library: [RUNTIME...] }: headers only, of a library the binary loads
//   from one of the RUNTIME packages at run time; that package is a
//   dependency, installed with its own copyright file, so the headers'
//   small inline parts bring no notice of ours;
// - { noNotice: WHY }: its licence asks for no notice, for the reason
//   given (shown in the notices too).

const gccRuntime = 'GCC\'s runtime (libgcc, libstdc++ and the compiler\'s own headers and start-up files), ' +
    'under the GPL version 3 with the GCC Runtime Library Exception, which lets a program built with GCC ' +
    'carry it under its own licence, with no notice';

export const parts = {
  // The Debian package's programs and modules (GNU/Linux, glibc, GCC).
  'libc6-dev': { noNotice: 'the GNU C library\'s headers, start-up files and libc_nonshared.a, under the ' +
      'LGPL version 2.1 or later with its exception for these files, which lets any program carry them ' +
      'with no notice; the library itself is loaded from libc6' },
  'linux-libc-dev': { noNotice: 'the Linux kernel\'s headers for programs, under the GPL version 2 with its ' +
      'note that programs using the kernel through them are not its derived works' },
  'libgcc-12-dev': { noNotice: gccRuntime },
  'libstdc++-12-dev': { noNotice: gccRuntime },
  'frei0r-plugins-dev': { noNotice: 'frei0r.h, the frei0r interface header: the frei0r module takes from it ' +
      'only the interface\'s type names, constants and function declarations, which it implements; no code ' +
      'of frei0r is compiled into it' },
  'libcli11-dev': { notice: 'cli11' },
  'libstb-dev': { notice: 'stb' },
  'libtbb-dev': { notice: 'onetbb' },
  'libpng-dev': { library: ['libpng16-16'] },
  'zlib1g-dev': { library: ['zlib1g'] },
  'libjpeg62-turbo-dev': { library: ['libjpeg62-turbo'] },
  'libexif-dev': { library: ['libexif12'] },
  'libwebp-dev': { library: ['libwebp7', 'libwebpmux3', 'libwebpdemux2'] },
  'libavcodec-dev': { library: ['libavcodec59'] },
  'libavformat-dev': { library: ['libavformat59'] },
  'libavutil-dev': { library: ['libavutil57'] },
  'libswscale-dev': { library: ['libswscale6'] },
  'libswresample-dev': { library: ['libswresample4'] },
  'libglib2.0-dev': { library: ['libglib2.0-0'] },
  'libgstreamer1.0-dev': { library: ['libgstreamer1.0-0'] },
  'libgstreamer-plugins-base1.0-dev': { library: ['libgstreamer-plugins-base1.0-0'] },

  // The WebAssembly engines of the tuner page and nitrate-webgl.js.
  'wasi-libc': { notice: 'wasi-libc' },
  'libc++-14-dev-wasm32': { notice: 'llvm-runtime' },
  'libc++abi-14-dev-wasm32': { notice: 'llvm-runtime' },
  'libclang-rt-14-dev-wasm32': { notice: 'llvm-runtime' },
  'libclang-common-14-dev': { notice: 'llvm-runtime' },

  // The Windows DLL (mingw-w64, GCC).
  'mingw-w64-i686-dev': { notice: 'mingw-w64' },
  'mingw-w64-common': { notice: 'mingw-w64' },
  'gcc-mingw-w64-i686-posix': { noNotice: gccRuntime },
  'gcc-mingw-w64-i686-posix-runtime': { noNotice: gccRuntime },
  'g++-mingw-w64-i686-posix': { noNotice: gccRuntime },
};

// Each notice: its name, what it is, and the paragraphs of Debian's
// copyright file for the code that goes in (`take`, patterns of the
// paragraphs; every paragraph but the packaging's own by default), with the
// licence texts they name.
export const notices = {
  'mingw-w64': {
    name: 'mingw-w64\'s runtime',
    about: 'mingw-w64\'s runtime: its start-up code, the number conversions of gdtoa (the floating-point ' +
        'printing and reading) and the winpthreads threads library',
    copyright: '/usr/share/doc/mingw-w64-common/copyright',
    take: [/^Files: \*$/m, /^Files:.*mingw-w64-crt\/crt\/\*/, /mingw-w64-crt\/gdtoa\//,
           /mingw-w64-libraries\/winpthreads\/(\*|include|src)/],
  },
  'wasi-libc': {
    name: 'wasi-libc',
    about: 'wasi-libc, the C library of the WebAssembly engines (with its copy of musl)',
    copyright: '/usr/share/doc/wasi-libc/copyright',
  },
  'llvm-runtime': {
    name: 'LLVM\'s runtime',
    about: 'LLVM\'s runtime for the WebAssembly engines: libc++, libc++abi, the compiler-rt builtins and ' +
        'clang\'s headers',
    copyright: '/usr/share/doc/libc++-14-dev-wasm32/copyright',
    take: [/^Files: \*$/m],
  },
  'cli11': {
    name: 'CLI11',
    about: 'CLI11, the command line parser of the nitrate tool',
    copyright: '/usr/share/doc/libcli11-dev/copyright',
    take: [/^Files: \*$/m],
  },
  'stb': {
    name: 'stb',
    about: 'stb, the picture resizing and the contact sheet\'s font of the nitrate tool',
    copyright: '/usr/share/doc/libstb-dev/copyright',
    take: [/^Files: \*$/m],
  },
  'onetbb': {
    name: 'oneTBB',
    about: 'oneTBB\'s headers, whose templates spread the painting of a frame over the cores',
    copyright: '/usr/share/doc/libtbb-dev/copyright',
    take: [/^Files: \*$/m],
  },
};
