// The "/" menu: the blocks matching the query, grouped, chosen with the keys or the pointer.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useObservable } from "@/app/kit/observable";
import type { EditorRuntime } from "../runtime";
import { GROUP_TITLES, rankSlashItems, type SlashItem } from "./slashItems";
import type { SlashMenuProps } from "./slashMenu";

export function SlashMenuView({ runtime }: { runtime: EditorRuntime }) {
  const open = useObservable(runtime.slash.open);
  const props = useObservable(runtime.slash.props) as SlashMenuProps | null;
  const items = props ? rankSlashItems(props.query, { host: runtime.callbacks() }) : [];
  const [active, setActive] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const state = useRef({ items, active, props });
  state.current = { items, active, props };

  useEffect(() => setActive(0), [props?.query]);
  useEffect(() => {
    runtime.slash.onKey = (event) => {
      const { items, active, props } = state.current;
      if (!props || !runtime.slash.open.get()) return false;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        if (items.length === 0) return true;
        const step = event.key === "ArrowDown" ? 1 : -1;
        setActive((active + step + items.length) % items.length);
        return true;
      }
      if (event.key === "Enter" || event.key === "Tab") {
        const item = items[active];
        if (!item) return false;
        props.choose(item);
        return true;
      }
      return false;
    };
    return () => {
      runtime.slash.onKey = null;
    };
  }, [runtime]);
  useLayoutEffect(() => {
    list.current?.querySelector("[data-active=true]")?.scrollIntoView({ block: "nearest" });
  }, [active]);

  if (!props || !open) return null;
  const below = props.bottom + 320 < window.innerHeight;
  const style = below ? { left: props.left, top: props.bottom + 4 } : { left: props.left, bottom: window.innerHeight - props.top + 4 };
  let lastGroup: string | null = null;
  return (
    <div ref={list} className="qv-menu" role="listbox" aria-label="Insert a block" style={{ position: "fixed", ...style }} onMouseDown={(e) => e.preventDefault()}>
      {items.length === 0 ? <div className="qv-menu-empty">No blocks found</div> : null}
      {items.map((item: SlashItem, i) => {
        const title = item.group !== lastGroup ? GROUP_TITLES[item.group] : null;
        lastGroup = item.group;
        return (
          <div key={item.id}>
            {title ? <div className="qv-menu-section">{title}</div> : null}
            <div
              role="option"
              aria-selected={i === active}
              data-active={i === active}
              className="qv-menu-item"
              onMouseEnter={() => setActive(i)}
              onClick={() => props.choose(item)}
            >
              <span>{item.label}</span>
              <span className="qv-menu-hint">{item.hint}</span>
            </div>
          </div>
        );
      })}
    </div>
  );
}
