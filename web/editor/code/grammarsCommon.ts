// The common grammar bundle: the highlighter and the grammars of the
// preloaded and common tiers.
import { createLowlight } from "lowlight";
import typescript from "highlight.js/lib/languages/typescript";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import css from "highlight.js/lib/languages/css";
import xml from "highlight.js/lib/languages/xml";
import bash from "highlight.js/lib/languages/bash";
import python from "highlight.js/lib/languages/python";
import markdown from "highlight.js/lib/languages/markdown";
import sql from "highlight.js/lib/languages/sql";
import go from "highlight.js/lib/languages/go";
import rust from "highlight.js/lib/languages/rust";
import c from "highlight.js/lib/languages/c";
import cpp from "highlight.js/lib/languages/cpp";
import csharp from "highlight.js/lib/languages/csharp";
import java from "highlight.js/lib/languages/java";
import kotlin from "highlight.js/lib/languages/kotlin";
import swift from "highlight.js/lib/languages/swift";
import php from "highlight.js/lib/languages/php";
import ruby from "highlight.js/lib/languages/ruby";
import perl from "highlight.js/lib/languages/perl";
import lua from "highlight.js/lib/languages/lua";
import r from "highlight.js/lib/languages/r";
import scss from "highlight.js/lib/languages/scss";
import less from "highlight.js/lib/languages/less";
import yaml from "highlight.js/lib/languages/yaml";
import ini from "highlight.js/lib/languages/ini";
import diff from "highlight.js/lib/languages/diff";
import shell from "highlight.js/lib/languages/shell";
import makefile from "highlight.js/lib/languages/makefile";
import graphql from "highlight.js/lib/languages/graphql";
import objectivec from "highlight.js/lib/languages/objectivec";
import arduino from "highlight.js/lib/languages/arduino";
import vbnet from "highlight.js/lib/languages/vbnet";
import wasm from "highlight.js/lib/languages/wasm";
import plaintext from "highlight.js/lib/languages/plaintext";

export { createLowlight };

export const grammars = {
  typescript, javascript, json, css, xml, bash, python, markdown, sql, go, rust,
  c, cpp, csharp, java, kotlin, swift, php, ruby, perl, lua, r, scss, less, yaml, ini, diff, shell,
  makefile, graphql, objectivec, arduino, vbnet, wasm, plaintext,
};
