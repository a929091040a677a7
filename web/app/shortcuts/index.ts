export * from "./chord";
export * from "./table";
export * from "./reserved";
export * from "./resolve";
export * from "./shortcuts";
export * from "./shell-keys";
export * from "./use-shortcut";
