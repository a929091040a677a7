import { useEffect } from "react";
import { revealWindow } from "@/platform/window";

// First screen. Boot and routing replace this as they land.
export function App() {
  useEffect(() => {
    void revealWindow();
  }, []);
  return (
    <main data-testid="first-screen" style={{ fontFamily: "system-ui, sans-serif", padding: 24 }}>
      <h1>Norvane</h1>
    </main>
  );
}
