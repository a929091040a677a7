// The large grammar bundle: the grammars of the "all" tier.
import dockerfile from "highlight.js/lib/languages/dockerfile";
import nginx from "highlight.js/lib/languages/nginx";
import powershell from "highlight.js/lib/languages/powershell";
import scala from "highlight.js/lib/languages/scala";
import dart from "highlight.js/lib/languages/dart";
import haskell from "highlight.js/lib/languages/haskell";
import elixir from "highlight.js/lib/languages/elixir";
import erlang from "highlight.js/lib/languages/erlang";
import clojure from "highlight.js/lib/languages/clojure";
import ocaml from "highlight.js/lib/languages/ocaml";
import fsharp from "highlight.js/lib/languages/fsharp";
import julia from "highlight.js/lib/languages/julia";
import latex from "highlight.js/lib/languages/latex";
import protobuf from "highlight.js/lib/languages/protobuf";
import groovy from "highlight.js/lib/languages/groovy";
import lisp from "highlight.js/lib/languages/lisp";
import scheme from "highlight.js/lib/languages/scheme";
import coffeescript from "highlight.js/lib/languages/coffeescript";
import handlebars from "highlight.js/lib/languages/handlebars";
import nix from "highlight.js/lib/languages/nix";
import crystal from "highlight.js/lib/languages/crystal";
import d from "highlight.js/lib/languages/d";
import fortran from "highlight.js/lib/languages/fortran";
import glsl from "highlight.js/lib/languages/glsl";
import vim from "highlight.js/lib/languages/vim";

export const grammars = {
  dockerfile, nginx, powershell, scala, dart, haskell, elixir, erlang, clojure, ocaml, fsharp, julia, latex,
  protobuf, groovy, lisp, scheme, coffeescript, handlebars, nix, crystal, d, fortran, glsl, vim,
};
